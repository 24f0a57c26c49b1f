# Helpers every folder's CMakeLists.txt uses, so that a folder declares only its name and deps.
#
#   mirx_library([NAME n] [SHARED] [NOT_IN_APP] [DEPS a b] [PRIVATE_DEPS c] [EXCLUDE x.cpp]
#                [SOURCES y.cpp y.h])
#     One library from the folder's *.cpp and *.h (tests, fuzzers and main.cpp left out), or from
#     SOURCES alone.
#     NAME defaults to mirx_<folder path with _>, e.g. mirx_platform_foundation.
#     Links into Mirx6 unless NOT_IN_APP.
#   mirx_tests([DEPS a b])
#     *_test.cpp (label unit), *_gltest.cpp (label gl) and *_audiotest.cpp (label audio), beside
#     the code or in tests/, become one test program per label linked to the folder's library.
#     A test that needs GL or audio gets a Qt GUI application from the shared test main. Each
#     runs under scripts/hard-timeout.
#
# No absolute path of the checkout goes on a compile line shared by many sources (a define, say):
# it would keep ccache from reusing their objects in a clone elsewhere. Put it on the one source
# that needs it (set_source_files_properties).

function(mirx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# The folders docs/layers.md marks "may not include: QtWidgets" (the models) build without Qt
# Widgets: their libraries and tests take the models' precompiled header, which has no widget
# header, no Qt Widgets include folder and no QT_WIDGETS_LIB, so a widget named in a model does not
# compile. scripts/check-layers reads compile_commands.json to hold them to it.
file(STRINGS ${CMAKE_SOURCE_DIR}/docs/layers.md mirx_layer_rows REGEX "^\\| *[a-z][^|]* \\|")
set(mirx_layer_folders "")
set(mirx_widget_free_folders "")
foreach(row IN LISTS mirx_layer_rows)
  string(REGEX MATCH "^\\| *([a-z][A-Za-z0-9_/-]*) *\\|[^|]*\\|(.*)$" m "${row}")
  if(NOT m OR CMAKE_MATCH_1 STREQUAL "folder")
    continue()
  endif()
  set(folder ${CMAKE_MATCH_1})
  set(forbids "${CMAKE_MATCH_2}")   # an if(MATCHES) clears CMAKE_MATCH_* first
  list(APPEND mirx_layer_folders ${folder})
  if(forbids MATCHES "QtWidgets")
    list(APPEND mirx_widget_free_folders ${folder})
  endif()
endforeach()

# Qt's include root holds every module, so `#include "QtWidgets/QWidget"` would compile wherever
# Qt Core does. The modules' targets get a root of their own instead, with every module but the
# widget ones; the widget modules keep Qt's (a folder that links them may include them all).
set(mirx_qt_widget_modules QtWidgets QtOpenGLWidgets QtSvgWidgets QtPrintSupport)
get_target_property(mirx_qt_core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
set(mirx_qt_root "")
foreach(d IN LISTS mirx_qt_core_dirs)
  if(IS_DIRECTORY "${d}/QtCore" AND NOT d MATCHES "/QtCore")
    set(mirx_qt_root "${d}")
  endif()
endforeach()
if(NOT mirx_qt_root)
  message(FATAL_ERROR "cannot find Qt's include root among Qt6::Core's include folders (${mirx_qt_core_dirs})")
endif()
set(mirx_qt_models_root ${CMAKE_BINARY_DIR}/qt-models-include)
file(GLOB mirx_qt_modules LIST_DIRECTORIES true RELATIVE ${mirx_qt_root} ${mirx_qt_root}/Qt*)
file(MAKE_DIRECTORY ${mirx_qt_models_root})
foreach(m IN LISTS mirx_qt_modules)
  if(IS_DIRECTORY ${mirx_qt_root}/${m} AND NOT m IN_LIST mirx_qt_widget_modules AND NOT EXISTS ${mirx_qt_models_root}/${m})
    file(CREATE_LINK ${mirx_qt_root}/${m} ${mirx_qt_models_root}/${m} SYMBOLIC)
  endif()
endforeach()
get_directory_property(mirx_imported IMPORTED_TARGETS)
foreach(t IN LISTS mirx_imported)
  string(REGEX REPLACE "^Qt6::" "Qt" module "${t}")
  if(NOT t MATCHES "^Qt6::" OR module IN_LIST mirx_qt_widget_modules)
    continue()
  endif()
  get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs AND mirx_qt_root IN_LIST dirs)
    list(TRANSFORM dirs REPLACE "^${mirx_qt_root}$" "${mirx_qt_models_root}")
    set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${dirs}")
  endif()
endforeach()

# Whether the current source folder's row (the longest table folder that holds it) forbids widgets.
function(mirx_folder_is_widget_free out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(best "")
  foreach(f IN LISTS mirx_layer_folders)
    string(LENGTH "${f}" n)
    string(LENGTH "${best}" b)
    if((rel STREQUAL f OR rel MATCHES "^${f}/") AND n GREATER b)
      set(best ${f})
    endif()
  endforeach()
  if(best AND best IN_LIST mirx_widget_free_folders)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Precompiled headers: the Qt and standard headers most sources include, compiled once per tree
# and reused by every library (mirx_pch, mirx_pch_models) and every test program (mirx_pch_tests,
# mirx_pch_models_tests, with GoogleTest). The *_models ones, for the widget-free folders, leave out
# the widget headers and Qt Widgets' include folders.
# The owners take their defines and flags from Qt6::Core alone: a precompiled header is refused
# for a define it was built with and the user lacks, while the QT_GUI_LIB, QT_WIDGETS_LIB, ...
# that other users add are harmless. -Winvalid-pch says when one is refused anyway; the Qt include
# folders keep such a build working, only slower. MIRX_PCH=OFF builds without them.
option(MIRX_PCH "Build with precompiled headers" ON)
set(mirx_pch_model_headers
  <QString> <QStringList> <QByteArray> <QList> <QHash> <QSet> <QVariant> <QVariantMap> <QObject>
  <QPointer> <QFile> <QFileInfo> <QDir> <QDateTime> <QTimer> <QCoreApplication> <QRectF> <QSizeF>
  <QPointF> <QColor> <QImage> <QPainter> <QGuiApplication>
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring>
  <functional> <limits> <memory> <mutex> <optional> <string> <thread> <utility> <vector>)
set(mirx_pch_headers
  <QString> <QStringList> <QByteArray> <QList> <QHash> <QSet> <QVariant> <QVariantMap> <QObject>
  <QPointer> <QFile> <QFileInfo> <QDir> <QDateTime> <QTimer> <QCoreApplication> <QRectF> <QSizeF>
  <QPointF> <QColor> <QImage> <QPainter> <QGuiApplication> <QWidget> <QApplication>
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring>
  <functional> <limits> <memory> <mutex> <optional> <string> <thread> <utility> <vector>)
set(mirx_pch_model_qt_includes
  $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
set(mirx_pch_qt_includes
  $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)

function(mirx_pch_owner name models)
  if(NOT MIRX_PCH OR TARGET ${name})
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/${name}.cpp
       CONTENT "// Owner of the shared precompiled headers.\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE Qt6::Core ${ARGN})
  target_compile_options(${name} PRIVATE -Winvalid-pch)
  mirx_warnings(${name})
  if(models)
    target_include_directories(${name} SYSTEM PRIVATE ${mirx_pch_model_qt_includes})
    set(headers ${mirx_pch_model_headers})
  else()
    target_include_directories(${name} SYSTEM PRIVATE ${mirx_pch_qt_includes})
    set(headers ${mirx_pch_headers})
  endif()
  if(ARGN)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Makes target use the shared precompiled headers of its kind (library or tests), the models' ones
# in a widget-free folder.
function(mirx_use_pch target kind)
  if(NOT MIRX_PCH)
    return()
  endif()
  mirx_folder_is_widget_free(models)
  set(owner mirx_pch)
  if(models)
    set(owner mirx_pch_models)
  endif()
  if(kind STREQUAL "tests")
    set(owner ${owner}_tests)
    mirx_pch_owner(${owner} ${models} GTest::gtest)
  else()
    mirx_pch_owner(${owner} ${models})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  if(models)
    target_include_directories(${target} SYSTEM PRIVATE ${mirx_pch_model_qt_includes})
  else()
    target_include_directories(${target} SYSTEM PRIVATE ${mirx_pch_qt_includes})
  endif()
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)   # for ccache's preprocessor mode
  endif()
endfunction()

# Some pkg-config packages (libpulse, rtmidi) ask for -D_REENTRANT or -pthread on the compile line.
# glibc's headers test _REENTRANT, so GCC refuses the precompiled header for such a user and
# compiles it from scratch, four times slower; with _GNU_SOURCE (always on in C++) it changes
# nothing. The link keeps its -pthread.
function(mirx_drop_reentrant)
  foreach(dep IN LISTS ARGN)
    if(NOT dep MATCHES "^PkgConfig::" OR NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(opts ${dep} INTERFACE_COMPILE_OPTIONS)
    if(opts)
      list(REMOVE_ITEM opts -D_REENTRANT -pthread)
      set_target_properties(${dep} PROPERTIES INTERFACE_COMPILE_OPTIONS "${opts}")
    endif()
  endforeach()
endfunction()

# Each library and test program of the tree, with its source folder, for the link check below.
function(mirx_note_target target)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY MIRX_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY MIRX_FOLDER "${rel}")
endfunction()

# What target links, directly or through the libraries it links (their link interfaces), as
# "a>b>c" chains from target: the first chain to each library found.
function(mirx_link_chains target out)
  set(seen ${target})
  set(queue ${target})
  set(chain_${target} ${target})
  set(found "")
  while(queue)
    list(POP_FRONT queue t)
    set(links "")
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(l ${t} ${p})
      if(l)
        list(APPEND links ${l})
      endif()
    endforeach()
    foreach(l IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l MATCHES "^\\$<" OR l IN_LIST seen OR NOT TARGET ${l})
        continue()
      endif()
      list(APPEND seen ${l})
      set(chain_${l} "${chain_${t}}>${l}")
      list(APPEND found "${chain_${l}}")
      list(APPEND queue ${l})
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# No library or test program of a widget-free folder links Qt Widgets, by itself or through a
# library it links: the configure fails, naming the chain. build/mirx-links.txt keeps every
# target's folder and what it links for scripts/check-layers.
function(mirx_check_widget_free_links)
  get_property(targets GLOBAL PROPERTY MIRX_TARGETS)
  set(lines "")
  set(bad "")
  foreach(t IN LISTS targets)
    get_target_property(folder ${t} MIRX_FOLDER)
    mirx_link_chains(${t} chains)
    string(REPLACE ";" " " joined "${chains}")
    string(APPEND lines "${t}\t${folder}\t${joined}\n")
    get_target_property(free ${t} MIRX_WIDGET_FREE)
    if(NOT free)
      continue()
    endif()
    foreach(c IN LISTS chains)
      if(c MATCHES ">Qt6::(Widgets|OpenGLWidgets|SvgWidgets|PrintSupport)$")
        string(REPLACE ">" " -> " c "${c}")
        string(APPEND bad "  ${folder}: ${c}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/mirx-links.txt "${lines}")
  if(bad)
    message(FATAL_ERROR "Targets of folders that may not include QtWidgets (docs/layers.md) link Qt Widgets:\n${bad}")
  endif()
endfunction()

function(mirx_folder_target_name out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" n "${rel}")
  string(REPLACE "-" "_" n "${n}")
  set(${out} "mirx_${n}" PARENT_SCOPE)
endfunction()

function(mirx_library)
  cmake_parse_arguments(A "SHARED;NOT_IN_APP" "NAME" "DEPS;PRIVATE_DEPS;EXCLUDE;SUBDIRS;SOURCES" ${ARGN})
  if(NOT A_NAME)
    mirx_folder_target_name(A_NAME)
  endif()
  mirx_folder_is_widget_free(models)
  if(models AND ("Qt6::Widgets" IN_LIST A_DEPS OR "Qt6::Widgets" IN_LIST A_PRIVATE_DEPS
                 OR "Qt6::OpenGLWidgets" IN_LIST A_DEPS OR "Qt6::OpenGLWidgets" IN_LIST A_PRIVATE_DEPS))
    message(FATAL_ERROR "${A_NAME}: its folder may not include QtWidgets (docs/layers.md), so it may not link Qt Widgets")
  endif()
  # SUBDIRS: folders whose sources and tests belong to this library (a subsystem's kinds kept apart).
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d IN LISTS A_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
  endforeach()
  set(MIRX_FOLDER_SUBDIRS ${A_SUBDIRS} PARENT_SCOPE)
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  list(FILTER srcs EXCLUDE REGEX "_(test|gltest|audiotest|fuzz)\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(A_SOURCES)
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  endif()
  if(A_SHARED)
    add_library(${A_NAME} SHARED ${srcs})
    set_target_properties(${A_NAME} PROPERTIES CXX_VISIBILITY_PRESET default)
  else()
    add_library(${A_NAME} STATIC ${srcs})
  endif()
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  mirx_drop_reentrant(${A_DEPS} ${A_PRIVATE_DEPS})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  mirx_warnings(${A_NAME})
  mirx_use_pch(${A_NAME} library)
  mirx_note_target(${A_NAME})
  set_property(TARGET ${A_NAME} PROPERTY MIRX_WIDGET_FREE ${models})
  if(NOT A_NOT_IN_APP)
    set_property(GLOBAL APPEND PROPERTY MIRX_APP_LIBS ${A_NAME})
  endif()
  set(MIRX_FOLDER_LIB ${A_NAME} PARENT_SCOPE)
endfunction()

# Each test program's run ends for good after this many seconds (scripts/hard-timeout's default).
set(mirx_test_time_limit 120)
set(mirx_hard_timeout ${CMAKE_SOURCE_DIR}/scripts/hard-timeout)

function(mirx_tests)
  if(NOT MIRX_BUILD_TESTS)
    return()
  endif()
  # RESOURCE_LOCK: a shared thing the folder's tests use that other test programs' tests also use
  # (they then never run at the same time). OWN_NETWORK: each unit test in a network namespace of
  # its own (scripts/own-network).
  cmake_parse_arguments(A "OWN_NETWORK" "LIB;RESOURCE_LOCK" "DEPS" ${ARGN})
  if(NOT A_LIB)
    set(A_LIB ${MIRX_FOLDER_LIB})
  endif()
  mirx_folder_is_widget_free(models)
  set(lock_props "")
  if(A_RESOURCE_LOCK)
    set(lock_props RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  foreach(label unit gl audio)
    if(label STREQUAL "unit")
      set(suffix test)
    else()
      set(suffix ${label}test)
    endif()
    set(tglobs ${CMAKE_CURRENT_SOURCE_DIR}/*_${suffix}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_${suffix}.cpp)
    foreach(d IN LISTS MIRX_FOLDER_SUBDIRS)
      list(APPEND tglobs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_${suffix}.cpp)
    endforeach()
    file(GLOB tsrcs CONFIGURE_DEPENDS ${tglobs})
    if(NOT tsrcs)
      continue()
    endif()
    set(exe ${A_LIB}_${label}_tests)
    add_executable(${exe} ${tsrcs})
    if(label STREQUAL "unit")
      target_link_libraries(${exe} PRIVATE mirx_testmain_core)
    elseif(models)
      target_link_libraries(${exe} PRIVATE mirx_testmain_models_gui)
    else()
      target_link_libraries(${exe} PRIVATE mirx_testmain_gui)
    endif()
    mirx_drop_reentrant(${A_DEPS})
    target_link_libraries(${exe} PRIVATE ${A_LIB} ${A_DEPS} GTest::gtest GTest::gmock)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    mirx_warnings(${exe})
    mirx_use_pch(${exe} tests)
    mirx_note_target(${exe})
    set_property(TARGET ${exe} PROPERTY MIRX_WIDGET_FREE ${models})
    # The environment goes on the launcher's command line, not in ENVIRONMENT: the discovery
    # passes its properties on as one flat list, so a list value would take the pairs after it
    # (TIMEOUT, RESOURCE_LOCK) apart.
    set(launcher env MIRX_NETWORK=loopback)
    if(NOT label STREQUAL "unit")
      list(APPEND launcher QT_QPA_PLATFORM=xcb)
    endif()
    # Every run of the program (its listing too) under the hard stop; ctest's own TIMEOUT, later,
    # is only the last resort.
    list(APPEND launcher ${mirx_hard_timeout})
    if(A_OWN_NETWORK AND label STREQUAL "unit")
      list(APPEND launcher ${CMAKE_SOURCE_DIR}/scripts/own-network)
    endif()
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    math(EXPR ctest_timeout "${mirx_test_time_limit} + 30")
    set(test_lock_props ${lock_props})
    if(label STREQUAL "audio" AND (NOT MIRX_ONLY OR "tests/peers" IN_LIST MIRX_ONLY))
      add_dependencies(${exe} mirx_peer_jackaudio mirx_peer_jackclock)   # the JACK peers their readers, players and MIDI peers run
    endif()
    if(label STREQUAL "audio")
      # One JACK test at a time on the suite's server: programs joining and leaving each other's
      # ports at once have wedged and crashed the dummy server. (A list would not pass through
      # the discovery's properties; the audio tests make no Link session.)
      set(test_lock_props RESOURCE_LOCK jack-server)
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS ${label} TIMEOUT ${ctest_timeout} ${test_lock_props})
  endforeach()
endfunction()

# Python case files (a unittest module whose `--list` prints its cases as Class.test): every case of
# every file matching GLOB becomes the test PREFIX.Class.test, run under the hard stop of TIMEOUT
# seconds. OWN_NETWORK: each case in a network namespace of its own (scripts/own-network).
# PROCESSORS: the cores one case counts for against ctest's -j. USES NAME LOCK: every case of a file
# whose text names NAME also holds the resource lock LOCK.
function(mirx_python_cases)
  cmake_parse_arguments(A "RUN_SERIAL;OWN_NETWORK" "PREFIX;GLOB;LABELS;TIMEOUT;PROCESSORS" "ENVIRONMENT;RESOURCE_LOCK;USES" ${ARGN})
  set(launcher ${mirx_hard_timeout})
  if(A_OWN_NETWORK)
    list(APPEND launcher ${CMAKE_SOURCE_DIR}/scripts/own-network)
  endif()
  math(EXPR ctest_timeout "${A_TIMEOUT} + 30")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(GLOB case_files CONFIGURE_DEPENDS ${A_GLOB})
  foreach(f IN LISTS case_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${f} --list
                    OUTPUT_VARIABLE cases RESULT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT listed EQUAL 0)
      message(FATAL_ERROR "${f} --list failed")
    endif()
    string(REPLACE "\n" ";" cases "${cases}")
    set(locks ${A_RESOURCE_LOCK})
    if(A_USES)
      list(GET A_USES 0 used)
      list(GET A_USES 1 used_lock)
      file(READ ${f} text)
      string(FIND "${text}" "${used}" at)
      if(NOT at EQUAL -1)
        list(APPEND locks ${used_lock})
      endif()
    endif()
    foreach(c IN LISTS cases)
      set(t ${A_PREFIX}.${c})
      add_test(NAME ${t} COMMAND ${launcher} ${Python3_EXECUTABLE} ${f} ${c})
      set_property(TEST ${t} PROPERTY LABELS ${A_LABELS})
      set_property(TEST ${t} PROPERTY TIMEOUT ${ctest_timeout})
      set_property(TEST ${t} PROPERTY ENVIRONMENT ${A_ENVIRONMENT} MIRX_TEST_TIME_LIMIT=${A_TIMEOUT})
      if(locks)
        set_property(TEST ${t} PROPERTY RESOURCE_LOCK ${locks})
      endif()
      if(A_RUN_SERIAL)
        set_property(TEST ${t} PROPERTY RUN_SERIAL TRUE)
      endif()
      if(A_PROCESSORS)
        set_property(TEST ${t} PROPERTY PROCESSORS ${A_PROCESSORS})
      endif()
    endforeach()
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/MirxDeps.cmake)
