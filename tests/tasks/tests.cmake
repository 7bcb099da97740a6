# The installer-step test runs the generated install script in Qt's JavaScript engine, the kind
# of engine the installer framework runs component scripts in; nothing else links Qt Qml.
# A Qt without Qml (the Windows cross build's) leaves this test out (tests/CMakeLists.txt).
if(TARGET tst_installersteps)
    target_link_libraries(tst_installersteps PRIVATE Qt6::Qml)
endif()

# Another process that stores durations, so that tests can show that the duration store's lock
# holds across processes (tst_tasktimes; tst_consoleprogram beside a command-line run).
qt_add_executable(tasktimeswriter "${CMAKE_CURRENT_LIST_DIR}/tasktimeswriter.cpp")
target_link_libraries(tasktimeswriter PRIVATE fennwerk_core)
add_dependencies(tst_tasktimes tasktimeswriter)
target_compile_definitions(tst_tasktimes PRIVATE TASKTIMES_WRITER="$<TARGET_FILE:tasktimeswriter>")

# The installer-step test lets the real installer framework's binarycreator read what the steps
# write; it unpacks the framework's tools for Linux from this archive (and skips without it).
set(FENNWERK_IFW_ARCHIVE
    "${PROJECT_SOURCE_DIR}/../shared/ifw/qt-installer-framework-4.8.1-linux-qt6.4.2.tar.zst"
    CACHE FILEPATH "Archive of the installer framework's tools for Linux, for tst_installersteps")
if(TARGET tst_installersteps)
    target_compile_definitions(tst_installersteps PRIVATE FENNWERK_IFW_ARCHIVE="${FENNWERK_IFW_ARCHIVE}")
endif()
if(TARGET tst_releasenotes)
    target_compile_definitions(tst_releasenotes PRIVATE FENNWERK_IFW_ARCHIVE="${FENNWERK_IFW_ARCHIVE}")
endif()
