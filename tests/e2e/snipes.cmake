# The snipe list as a user works it, against tovak-sandbox's demo seed.
tzm_add_test(NAME snipe_list_e2e_test GUI LABELS e2e net
    SOURCES SnipeListTest.cpp
    LIBS tzm_gui Qt6::Test tzm_test_support)
target_include_directories(snipe_list_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../gui)
