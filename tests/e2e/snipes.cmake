# The snipe list as a user works it, against tovak-sandbox's demo seed.
tzm_add_test(NAME snipe_list_e2e_test GUI LABELS e2e net
    SOURCES SnipeListTest.cpp
    LIBS Qt6::Test tzm_test_windows)
