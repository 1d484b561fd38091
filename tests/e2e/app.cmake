# tovak-cli against tovak-sandbox, compared request for request with the window.
tzm_add_test(NAME cli_e2e_test GUI LABELS e2e net
    SOURCES CliTest.cpp
    LIBS Qt6::Test tzm_test_windows)
target_compile_definitions(cli_e2e_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>")
add_dependencies(cli_e2e_test tovak-cli)
