# Texts from outside on every surface that shows them (window and tovak-cli), against
# tovak-sandbox.
tzm_add_test(NAME shown_text_test GUI LABELS e2e net
    SOURCES ShownTextTest.cpp
    LIBS Qt6::Test tzm_test_windows)
target_compile_definitions(shown_text_test PRIVATE TZM_CLI_PATH="$<TARGET_FILE:tovak-cli>")
add_dependencies(shown_text_test tovak-cli)
