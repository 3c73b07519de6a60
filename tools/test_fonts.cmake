# The fonts the tests see. Every test, and every program a test starts (the
# harness, pdftoppm, pdftotext, the browser), looks fonts up through one
# fontconfig configuration written here into the build folder: it lists only
# the font files of the packages that tools/setup.sh installs and none of the
# machine's own font settings, so no verdict changes with the fonts a machine
# has. Keep this list to font packages that tools/setup.sh installs.
set(SHEAFMILL_TEST_FONT_PACKAGES fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-liberation)

execute_process(COMMAND dpkg-query -L ${SHEAFMILL_TEST_FONT_PACKAGES}
                OUTPUT_VARIABLE package_files RESULT_VARIABLE listed ERROR_QUIET)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "The tests' fonts (${SHEAFMILL_TEST_FONT_PACKAGES}) are not all installed: run tools/setup.sh")
endif()
string(REPLACE "\n" ";" package_files "${package_files}")
list(FILTER package_files INCLUDE REGEX "\\.(ttf|ttc|otf)$")

# Other packages put fonts into the same folders (fonts-dejavu-extra beside
# fonts-dejavu-core, say): the folders are scanned, but only these files are
# accepted.
set(SHEAFMILL_TEST_FONT_DIRS "")
set(SHEAFMILL_TEST_FONT_FILES "")
set(font_dirs "")
foreach(file IN LISTS package_files)
  get_filename_component(dir "${file}" DIRECTORY)
  list(APPEND font_dirs "${dir}")
  string(APPEND SHEAFMILL_TEST_FONT_FILES "      <glob>${file}</glob>\n")
endforeach()
list(REMOVE_DUPLICATES font_dirs)
foreach(dir IN LISTS font_dirs)
  string(APPEND SHEAFMILL_TEST_FONT_DIRS "  <dir>${dir}</dir>\n")
endforeach()

set(SHEAFMILL_TEST_FONT_CACHE ${CMAKE_BINARY_DIR}/test-fonts/cache)
set(SHEAFMILL_TEST_FONTCONFIG ${CMAKE_BINARY_DIR}/test-fonts/fonts.conf)
configure_file(${CMAKE_CURRENT_LIST_DIR}/test_fonts.conf.in ${SHEAFMILL_TEST_FONTCONFIG} @ONLY)

# The cache is made once here, so that tests starting side by side do not
# each scan the fonts and write it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${SHEAFMILL_TEST_FONTCONFIG} fc-cache
                RESULT_VARIABLE cached)
if(NOT cached EQUAL 0)
  message(FATAL_ERROR "fc-cache could not cache the tests' fonts")
endif()

set(SHEAFMILL_TEST_ENVIRONMENT FONTCONFIG_FILE=${SHEAFMILL_TEST_FONTCONFIG})
