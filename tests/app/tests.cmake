# The single-instance test starts the real program as the other instance.
add_dependencies(tst_wakeuplistener Fennwerk)
target_compile_definitions(tst_wakeuplistener PRIVATE FENNWERK_EXECUTABLE="$<TARGET_FILE:Fennwerk>")

# The updater library's sources lie beside the program in the Windows package; this test has a
# folder of its own with such a library beside it (beside the other tests there is none).
set_target_properties(tst_bundledlibrary PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/bundledlibrary")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/bundledlibrary/Kestrup/kestrup/Kestrup.pro" "TEMPLATE = lib\n")
