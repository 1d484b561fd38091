# The snipe list in the window: the grid model, the edit dialog, and the operations against
# tovak-sandbox over HTTPS.
tzm_add_test(NAME snipe_grid_test GUI LABELS gui
    SOURCES SnipeGridTest.cpp SnipeGridViewTest.cpp
    LIBS tzm_gui Qt6::Test)

tzm_add_test(NAME edit_dialog_test GUI LABELS gui
    SOURCES EditDialogTest.cpp
    LIBS tzm_test_windows Qt6::Test)

tzm_add_test(NAME snipe_operations_test GUI LABELS gui e2e net
    SOURCES SnipeOperationsTest.cpp
    LIBS Qt6::Test tzm_test_windows)
