# Service access end to end: a new user's first start, the remembered login at the next one.
tzm_add_test(NAME service_access_e2e GUI LABELS e2e net
    SOURCES ServiceAccessTest.cpp
    LIBS Qt6::Test tzm_test_windows)
# The remembered login under a real desktop keyring: gnome-keyring-daemon on a private session
# bus started by the test.
tzm_add_test(NAME keyring_e2e GUI LABELS e2e net keyring
    SOURCES KeyringTest.cpp
    LIBS Qt6::Test tzm_test_windows)
target_compile_definitions(keyring_e2e PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>")
add_dependencies(keyring_e2e tovak-cli)
