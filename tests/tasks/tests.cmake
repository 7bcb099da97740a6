# The installer-step test runs the generated install script in Qt's JavaScript engine, the kind
# of engine the installer framework runs component scripts in; nothing else links Qt Qml.
find_package(Qt6 REQUIRED COMPONENTS Qml)
target_link_libraries(tst_installersteps PRIVATE Qt6::Qml)
