# tovak-cli against tovak-sandbox, compared request for request with the window.
tzm_add_test(NAME cli_e2e_test GUI LABELS e2e net
    SOURCES CliTest.cpp
    LIBS Qt6::Test tzm_test_windows)
target_compile_definitions(cli_e2e_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>")
add_dependencies(cli_e2e_test tovak-cli)

# The window's notifications against tovak-sandbox, over a private D-Bus session bus.
tzm_add_test(NAME notifications_e2e_test GUI LABELS e2e net
    SOURCES NotificationsTest.cpp
    LIBS Qt6::Test tzm_test_windows tzm_test_dbus)

# tovak-cli watch against tovak-sandbox.
tzm_add_test(NAME watch_e2e_test LABELS e2e net
    SOURCES WatchTest.cpp
    LIBS tzm_test_support)
target_compile_definitions(watch_e2e_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>")
add_dependencies(watch_e2e_test tovak-cli tovak-sandbox)

# tovak-cli history over a history file the test fills through the store.
tzm_add_test(NAME history_cli_test LABELS e2e
    SOURCES HistoryCliTest.cpp
    LIBS tzm_test_support tzm_history tzm_client)
target_compile_definitions(history_cli_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>")
add_dependencies(history_cli_test tovak-cli)

# Both programs leave no core file unless TZM_ALLOW_CORE_DUMPS=1.
tzm_add_test(NAME core_dump_test LABELS e2e
    SOURCES CoreDumpTest.cpp
    LIBS tzm_platform tzm_test_support Qt6::Core)
target_compile_definitions(core_dump_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>"
                                                  TZM_MANAGER="$<TARGET_FILE:tovak-manager>")
add_dependencies(core_dump_test tovak-cli tovak-manager tovak-sandbox)
