# Precompiled Qt and standard headers. The first target of a kind builds the header, the others of
# that kind reuse it; targets of one kind have the same Qt modules and so the same flags.
set(AGRO_PCH_engine
  <QString> <QByteArray> <QDate> <QDateTime> <QStringList>
  <algorithm> <cstdint> <cstring> <functional> <map> <memory> <optional> <string> <string_view>
  <unordered_map> <utility> <vector>)
set(AGRO_PCH_widgets ${AGRO_PCH_engine}
  <QApplication> <QColor> <QDialog> <QEvent> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit>
  <QMouseEvent> <QObject> <QPainter> <QPixmap> <QPushButton> <QTableView> <QTimer> <QVBoxLayout>
  <QWidget>)
set(AGRO_PCH_widgets_print ${AGRO_PCH_widgets})  # windows that print (QtPrintSupport)
set(AGRO_PCH_engine_tests ${AGRO_PCH_engine} <gtest/gtest.h>)
set(AGRO_PCH_widgets_tests ${AGRO_PCH_widgets} <gtest/gtest.h> <QTest>)
set(AGRO_PCH_widgets_print_tests ${AGRO_PCH_widgets_tests})

function(agro_use_pch target)
  set(kind "${ARGV1}")
  if(NOT kind)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY AGRO_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${AGRO_PCH_${kind}})
    set_property(GLOBAL PROPERTY AGRO_PCH_OWNER_${kind} ${target})
  endif()
endfunction()
