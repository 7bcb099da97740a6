# fennwerk_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>])
# Adds a Qt Test executable and registers it with CTest. Every test runs offscreen, with a pinned
# locale, a timeout, and (through FENNWERK_TEST_MAIN) in its own temporary HOME and XDG folders.
function(fennwerk_add_test name)
    cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 180)
    endif()
    # Under an emulator (Wine for the Windows build) every program starts and runs slower.
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        math(EXPR arg_TIMEOUT "${arg_TIMEOUT} * 3")
    endif()
    qt_add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE fennwerk_testsupport fennwerk_gui Qt6::Test ${arg_LIBRARIES})
    target_compile_definitions(${name} PRIVATE
        FENNWERK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    # intercept_tls_get_addr=0: up to GCC 13 the sanitizers' runtime takes a dynamic TLS block
    # whose address happens to end in a certain offset for one of glibc 2.19's, reads a wrong
    # range from before it, and LeakSanitizer's tracer crashes on it at the exit ("Tracer caught
    # signal 11"), now and then, after a passing test. The blocks belong to plugins Qt loads; what
    # they hold is not the program's.
    set(env
        "QT_QPA_PLATFORM=offscreen"
        "LC_ALL=C.UTF-8"
        "LANG=C.UTF-8"
        "LANGUAGE=C"
        "TZ=UTC"
        "QT_LOGGING_RULES=qt.qpa.*=false"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${arg_TIMEOUT})
endfunction()
