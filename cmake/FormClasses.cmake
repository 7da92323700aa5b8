# Every Qt Designer form generates a class of the name in its <class> element (the one right
# under <ui>, before the top widget). Two forms of one class name in two layers both compile,
# and the linker then keeps one of their setupUi() for the whole program: the other layer's
# dialog is built from the wrong form and reads members it does not have. Stop at configure time
# instead, naming both files.
#
#   agro_check_form_classes(<folder>)   every *.ui below <folder>
function(agro_check_form_classes folder)
  file(GLOB_RECURSE forms CONFIGURE_DEPENDS ${folder}/*.ui)
  # An edited <class> must be checked again: the configure step re-runs when a form changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${forms})
  set(seen_classes "")
  set(seen_files "")
  foreach(form ${forms})
    file(READ ${form} text)
    # Only what precedes the top widget: custom widgets further down carry <class> elements too.
    string(FIND "${text}" "<widget" top)
    if(top GREATER -1)
      string(SUBSTRING "${text}" 0 ${top} text)
    endif()
    if(NOT text MATCHES "<class>[ \t\r\n]*([^< \t\r\n]+)[ \t\r\n]*</class>")
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${form})
      message(FATAL_ERROR "${shown} names no form class (<class> under <ui>)")
    endif()
    set(class ${CMAKE_MATCH_1})
    list(FIND seen_classes ${class} at)
    if(at GREATER -1)
      list(GET seen_files ${at} first)
      file(RELATIVE_PATH first ${PROJECT_SOURCE_DIR} ${first})
      file(RELATIVE_PATH second ${PROJECT_SOURCE_DIR} ${form})
      message(FATAL_ERROR "two forms generate the one form class ${class}: ${first} and ${second}. "
        "Give one of them another class name or a namespace (<class>layer::Name</class>).")
    endif()
    list(APPEND seen_classes ${class})
    list(APPEND seen_files ${form})
  endforeach()
endfunction()
