# Proof under faults against tovak-sandbox. The fault matrix runs on its own: ctest -L faults.
# A worker stuck past the shutdown bound makes the program leave at once (exit code 70), so each
# test passes only when GoogleTest itself reports the end of the run.
function(tzm_faults_test NAME)
    set_tests_properties(${NAME} PROPERTIES
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

tzm_add_test(NAME fault_matrix_test GUI LABELS faults TIMEOUT 1800
    SOURCES FaultMatrixTest.cpp
    LIBS Qt6::Test tzm_test_windows)
tzm_faults_test(fault_matrix_test)

tzm_add_test(NAME shutdown_test GUI LABELS e2e net
    SOURCES ShutdownTest.cpp
    LIBS Qt6::Test tzm_test_windows)
tzm_faults_test(shutdown_test)

tzm_add_test(NAME security_test GUI LABELS e2e net
    SOURCES SecurityTest.cpp
    LIBS Qt6::Test tzm_test_windows)
tzm_faults_test(security_test)
target_compile_definitions(security_test PRIVATE TZM_MANAGER="$<TARGET_FILE:tovak-manager>")
add_dependencies(security_test tovak-manager)

# Bounds under hostile pages and failing networks: cookie jars, price texts, the back-off of the
# price timer, the price pass's turn, stuck shutdowns and the memory a page costs.
tzm_add_test(NAME bounds_test GUI LABELS faults
    SOURCES BoundsTest.cpp
    LIBS Qt6::Test tzm_test_windows)
tzm_faults_test(bounds_test)
add_executable(tzm_peak_memory PeakMemory.cpp)
target_compile_definitions(bounds_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>"
                                               TZM_PEAK_MEMORY="$<TARGET_FILE:tzm_peak_memory>")
add_dependencies(bounds_test tovak-cli tzm_peak_memory)
