# Precompiled headers: the Qt, GoogleTest and standard headers most files include, parsed
# once per kind of target instead of once per file. A small object library of each kind
# builds the header; the targets of that kind reuse it (they share its compile flags).
# Logic libraries get no widget headers, so they still cannot use widgets by accident.
# Only system headers are listed, so editing a project header never rebuilds them.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.

set(BREVANT_PCH_LOGIC
  <algorithm> <array> <atomic> <chrono> <functional> <memory> <mutex> <optional> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QList> <QObject> <QPointer> <QProcess> <QRegularExpression> <QSet> <QString>
  <QStringList> <QTcpSocket> <QTimer> <QVariant>)

set(BREVANT_PCH_UI ${BREVANT_PCH_LOGIC}
  <QAction> <QApplication> <QCheckBox> <QCloseEvent> <QComboBox> <QDialog> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QHeaderView> <QIcon> <QLabel> <QLineEdit> <QPainter>
  <QPlainTextEdit> <QPushButton> <QRadioButton> <QStyle> <QTreeWidget> <QVBoxLayout>
  <QWidget>)

set(BREVANT_PCH_TEST ${BREVANT_PCH_UI} <QTemporaryDir> <gtest/gtest.h>)

# brevant_precompile(<target> <LOGIC|UI|TEST>): <target> reuses the precompiled header of
# that kind, made on first use by the object library brevant_pch_<kind>.
function(brevant_precompile target kind)
  string(TOLOWER "brevant_pch_${kind}" host)
  if(NOT TARGET ${host})
    add_library(${host} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    if(kind STREQUAL "LOGIC")
      target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Network)
    elseif(kind STREQUAL "UI")
      target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Network Qt6::Widgets)
    else()
      target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Network Qt6::Widgets GTest::gtest)
    endif()
    target_precompile_headers(${host} PRIVATE ${BREVANT_PCH_${kind}})
    if(kind STREQUAL "TEST")
      target_compile_options(${host} PRIVATE ${BREVANT_TEST_FLAGS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
  # The file AUTOMOC adds to each target is empty here (every source includes its own moc
  # output); loading the header for it alone took seconds per target.
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
