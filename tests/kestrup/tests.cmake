# Builds kestrup/Kestrup.pro twice with qmake and make (release and debug) and a project that
# links it; on a loaded machine that takes a few minutes.
set_tests_properties(tst_kestrupqmake PROPERTIES TIMEOUT 900)

# A small application that links Kestrup, which tst_kestrupmaintenancetool installs with the
# installer framework's real tools and lets check for updates and update itself.
qt_add_executable(kestrupclient "${CMAKE_CURRENT_LIST_DIR}/kestrupclient.cpp")
target_link_libraries(kestrupclient PRIVATE kestrup)
add_dependencies(tst_kestrupmaintenancetool kestrupclient)
target_compile_definitions(tst_kestrupmaintenancetool PRIVATE KESTRUP_CLIENT="$<TARGET_FILE:kestrupclient>")
