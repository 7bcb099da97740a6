# Builds kestrup/Kestrup.pro twice with qmake and make (release and debug) and a project that
# links it; on a loaded machine that takes a few minutes.
set_tests_properties(tst_kestrupqmake PROPERTIES TIMEOUT 900)
