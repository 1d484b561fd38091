# Price refresh: the pass against tovak-sandbox's item pages, and the interval dialog.
tzm_add_test(NAME price_pass_test GUI LABELS gui e2e net
    SOURCES PricePassTest.cpp
    LIBS tzm_gui Qt6::Test tzm_test_support)

tzm_add_test(NAME unit5_test GUI LABELS gui
    SOURCES Unit5Test.cpp
    LIBS tzm_gui Qt6::Test tzm_test_support)
