# Service access end to end: a new user's first start, the remembered login at the next one.
tzm_add_test(NAME service_access_e2e GUI LABELS e2e net
    SOURCES ServiceAccessTest.cpp
    LIBS Qt6::Test tzm_test_windows)
