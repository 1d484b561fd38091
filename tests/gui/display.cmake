# How the windows show texts: status panels, the activity log, the box of a link nothing opens.
tzm_add_test(NAME display_gui_test GUI LABELS gui
    SOURCES DisplayTest.cpp
    LIBS Qt6::Test tzm_test_windows)
