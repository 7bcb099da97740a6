# The installer-step test runs the generated install script in Qt's JavaScript engine, the kind
# of engine the installer framework runs component scripts in; nothing else links Qt Qml.
# A Qt without Qml (the Windows cross build's) leaves this test out (tests/CMakeLists.txt).
if(TARGET tst_installersteps)
    target_link_libraries(tst_installersteps PRIVATE Qt6::Qml)
endif()
