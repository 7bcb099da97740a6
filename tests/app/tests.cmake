# The single-instance test starts the real program as the other instance.
add_dependencies(tst_wakeuplistener Fennwerk)
target_compile_definitions(tst_wakeuplistener PRIVATE FENNWERK_EXECUTABLE="$<TARGET_FILE:Fennwerk>")
