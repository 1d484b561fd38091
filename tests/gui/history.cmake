# Settings > History on a real history file.
tzm_add_test(NAME history_settings_test GUI LABELS gui
    SOURCES HistorySettingsTest.cpp
    LIBS tzm_gui Qt6::Test)
