# Widget tests of the upload tool and the information dialogs.
tzm_add_test(NAME upload_tool_test GUI LABELS gui net
    SOURCES UploadToolTest.cpp
    LIBS Qt6::Test tzm_test_windows)

tzm_add_test(NAME dialogs_test GUI LABELS gui
    SOURCES DialogsTest.cpp
    LIBS tzm_gui Qt6::Test tzm_test_support)
