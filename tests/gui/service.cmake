# Service access: the credentials dialog and file, and the user-settings retrieval, against
# tovak-sandbox over HTTPS.
tzm_add_test(NAME credentials_test GUI LABELS gui e2e net
    SOURCES CredentialsTest.cpp
    LIBS Qt6::Test tzm_test_windows)

tzm_add_test(NAME settings_test GUI LABELS gui e2e net
    SOURCES SettingsTest.cpp
    LIBS Qt6::Test tzm_test_windows)

tzm_add_test(NAME settings_worker_test GUI LABELS gui e2e net
    SOURCES SettingsWorkerTest.cpp
    LIBS Qt6::Test tzm_test_windows)
