# The windows as desktop windows: on the screen and unclipped at scales 1, 1.5 and 2 (one run
# each), the grid's colours under a light and a dark palette, the keyboard.
tzm_add_test(NAME window_fit_test GUI LABELS gui
    SOURCES WindowFitTest.cpp
    LIBS Qt6::Test tzm_test_windows)
set_tests_properties(window_fit_test PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${TZM_OFFSCREEN_PLATFORM};QT_SCALE_FACTOR=1")
foreach(scale 1.5 2)
    string(REPLACE "." "_" suffix ${scale})
    add_test(NAME window_fit_test_scale_${suffix} COMMAND window_fit_test)
    set_tests_properties(window_fit_test_scale_${suffix} PROPERTIES LABELS gui TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=${TZM_OFFSCREEN_PLATFORM};QT_SCALE_FACTOR=${scale}")
endforeach()

tzm_add_test(NAME grid_palette_test GUI LABELS gui
    SOURCES GridPaletteTest.cpp
    LIBS tzm_gui Qt6::Test)

tzm_add_test(NAME keyboard_test GUI LABELS gui
    SOURCES KeyboardTest.cpp
    LIBS Qt6::Test tzm_test_windows)

# The subscription offer's keys again under the GTK platform theme, common on GNOME, which lets
# Enter press a focused button. The theme needs an X display even for offscreen windows.
find_program(TZM_XVFB_RUN xvfb-run)
if(TZM_XVFB_RUN)
    add_test(NAME keyboard_gtk_theme_test
        COMMAND ${TZM_XVFB_RUN} -a $<TARGET_FILE:keyboard_test> --gtest_filter=KeyboardTest.*Offer*)
    set_tests_properties(keyboard_gtk_theme_test PROPERTIES TIMEOUT 300 LABELS "gui;gtk-theme"
        ENVIRONMENT "QT_QPA_PLATFORM=${TZM_OFFSCREEN_PLATFORM};QT_QPA_PLATFORMTHEME=gtk3;LSAN_OPTIONS=fast_unwind_on_malloc=0:print_suppressions=0:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/gtk3-theme-lsan.supp")
endif()
