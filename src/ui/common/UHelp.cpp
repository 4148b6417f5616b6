/*
 * Locates the help folder, builds a page path from it and hands the page to the desktop's default
 * program. Failures to find or open a page end in an error prompt, not an exception.
 */
#include "ui/common/UHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

#include "ui/common/UUserPrompts.h"

namespace qm::ui {

std::string HelpFolder() {
  QStringList candidates;
  // An empty variable counts as unset; one naming no directory falls through to the next
  // candidate.
  if (const char* env = std::getenv("QUILLMET_HELP_DIR"); env && *env)
    candidates << QString::fromLocal8Bit(env);
  QString exeDir = QCoreApplication::applicationDirPath();
  candidates << exeDir + "/help" << exeDir + "/../share/quillmet/help";
  for (const QString& c : candidates) {
    if (QFileInfo(c).isDir()) return QDir(c).absolutePath().toStdString() + "/";
  }
  return "";
}

bool OpenWithDesktop(const std::string& pathOrUrl) {
  QString text = QString::fromStdString(pathOrUrl);
  QUrl url = text.contains("://") || text.startsWith("mailto:") ? QUrl(text) : QUrl::fromLocalFile(text);
  return QDesktopServices::openUrl(url);
}

void OpenHelpTopic(const std::string& topic) {
  std::string folder = HelpFolder();
  // Without a folder, the relative "help/" path serves only the message below.
  std::string page = (folder.empty() ? std::string("help/") : folder) + topic;
  if (folder.empty() || !QFileInfo::exists(QString::fromStdString(page))) {
    Prompts().Error("Can not find help page: " + page);
    return;
  }
  if (!OpenWithDesktop(page)) Prompts().Error("Can not open help page: " + page);
}

}  // namespace qm::ui
