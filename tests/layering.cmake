# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source of model/ or storage/ reaches past its layer: the model knows no file
# format, file system or library above it; storage knows only the model. Run with -DROOT=<repo>.
set(failures "")

function(check_folder folder allowed_pattern forbidden_pattern)
    file(GLOB sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "[<\"][^>\"]+[>\"]" header "${line}")
            set(bad FALSE)
            if(header MATCHES "^\"" AND NOT header MATCHES "${allowed_pattern}")
                set(bad TRUE)
            endif()
            if(NOT "${forbidden_pattern}" STREQUAL "" AND header MATCHES "${forbidden_pattern}")
                set(bad TRUE)
            endif()
            if(bad)
                file(RELATIVE_PATH rel "${ROOT}" "${source}")
                list(APPEND failures "${rel}: ${header}")
            endif()
        endforeach()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_folder(model "^\"model/"
    "^<(nlohmann/|zip\\.h|yaml-cpp/|filesystem|fstream|cstdio|stdio\\.h|fcntl\\.h|unistd\\.h|sys/|QFile|QDir|QSaveFile|QStandardPaths|QTemporary|QLockFile|QFileSystemWatcher|QtGui|QImage|QPainter|QWidget|QtWidgets)")
check_folder(storage "^\"(model|storage)/" "^<(QtGui|QImage|QPainter|QWidget|QtWidgets)")

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes past the layer:\n  ${text}")
endif()
message(STATUS "model/ and storage/ stay within their layers")
