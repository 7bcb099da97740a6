# The command-line tests start the real program as a child, as a terminal would.
add_dependencies(tst_consoleprogram Fennwerk tasktimeswriter)
target_compile_definitions(tst_consoleprogram PRIVATE
    FENNWERK_PROGRAM="$<TARGET_FILE:Fennwerk>"
    TASKTIMES_WRITER="$<TARGET_FILE:tasktimeswriter>")
