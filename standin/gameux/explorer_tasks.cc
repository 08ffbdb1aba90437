#include "standin/gameux/explorer_tasks.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "platform/win32.h"
#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/gameux/module_gdf.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"

namespace standin {
namespace {

// The known folders a FileTask may be based on, with the CSIDL value of
// the same folder.
struct KnownFolder {
  GUID id;
  int csidl;
};
constexpr KnownFolder kKnownFolders[] = {
    {{0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}},
     CSIDL_PROGRAM_FILES},
    {{0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}},
     CSIDL_PROGRAM_FILES_COMMON},
    {{0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}}, CSIDL_DESKTOP},
    {{0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}},
     CSIDL_PERSONAL},
    {{0xC4AA340D, 0xF20F, 0x4863, {0xAF, 0xEF, 0xF8, 0x7E, 0xF2, 0xE6, 0xBA, 0x25}},
     CSIDL_COMMON_DESKTOPDIRECTORY},
    {{0xED4824AF, 0xDCE4, 0x45A8, {0x81, 0xE2, 0xFC, 0x79, 0x65, 0x08, 0x36, 0x34}},
     CSIDL_COMMON_DOCUMENTS},
    {{0x1AC14E77, 0x02E7, 0x4E5D, {0xB7, 0x44, 0x2E, 0xB1, 0xAE, 0x51, 0x98, 0xB7}}, CSIDL_SYSTEM},
    {{0xF38BF404, 0x1D43, 0x42F2, {0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23}}, CSIDL_WINDOWS},
};

// An element of that local name (the GDF's elements are in its default
// namespace).
bool IsElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

xmlNode* Child(xmlNode* parent, const char* name) {
  for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next) {
    if (IsElement(node, name)) return node;
  }
  return nullptr;
}

std::optional<std::u16string> Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::u16string text = Utf8ToUtf16(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::u16string Joined(std::u16string folder, std::u16string_view path) {
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return folder + u"\\" + std::u16string(path);
}

// The task's FileTask or URLTask; false when it has neither.
bool ReadAction(xmlNode* task, std::u16string_view installPath, ExplorerTask* read) {
  for (xmlNode* node = task->children; node; node = node->next) {
    if (IsElement(node, "URLTask")) {
      read->link = true;
      read->target = Attribute(node, "Link").value_or(u"");
      return true;
    }
    if (!IsElement(node, "FileTask")) continue;
    const std::u16string path = Attribute(node, "path").value_or(u"");
    read->arguments = Attribute(node, "arguments");
    std::u16string base(installPath);
    if (std::optional<std::u16string> folder = Attribute(node, "baseKnownFolderID")) {
      GUID id;
      const KnownFolder* known = nullptr;
      if (ParseGuid(*folder, &id)) {
        for (const KnownFolder& candidate : kKnownFolders) {
          if (std::memcmp(&candidate.id, &id, sizeof id) == 0) known = &candidate;
        }
      }
      if (!known) {
        read->target = *folder + u"\\" + path;
        read->hidden = "based on a known folder the stand-in does not know";
        return true;
      }
      base = SpecialFolderPath(known->csidl, ReadSettings(), UserName());
    }
    read->target = Joined(base, path);
    return true;
  }
  return false;
}

}  // namespace

bool ReadExplorerTasks(const std::string& gdf, std::u16string_view installPath,
                       std::vector<ExplorerTask>* tasks) {
  tasks->clear();
  if (gdf.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  xmlDoc* document = xmlReadMemory(gdf.data(), static_cast<int>(gdf.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return false;
  xmlNode* root = xmlDocGetRootElement(document);
  xmlNode* gameTasks =
      Child(Child(Child(root, "GameDefinition"), "ExtendedProperties"), "GameTasks");
  for (const char* kind : {"Play", "Support"}) {
    xmlNode* group = Child(gameTasks, kind);
    for (xmlNode* node = group ? group->children : nullptr; node; node = node->next) {
      ExplorerTask task;
      task.support = std::strcmp(kind, "Support") == 0;
      if (!task.support && IsElement(node, "Primary")) {
        task.primary = true;
        task.name = u"Play";
      } else if (IsElement(node, "Task")) {
        task.index = Attribute(node, "index").value_or(u"");
        task.name = Attribute(node, "name").value_or(u"");
      } else {
        continue;
      }
      if (!ReadAction(node, installPath, &task)) continue;
      if (task.support && !task.link && !task.hidden) {
        task.hidden = "Windows 7 shows only support tasks that are web links";
      }
      tasks->push_back(std::move(task));
    }
  }
  xmlFreeDoc(document);
  return true;
}

HRESULT ReadExplorerTasks(const GameRegistration& game, std::vector<ExplorerTask>* tasks) {
  tasks->clear();
  // The GDF of the registration's language, as long as the module holds it.
  ModuleGdf module;
  const HRESULT result = ReadModuleGdf(game.gdfBinaryPath, game.language, &module);
  if (FAILED(result)) return result;
  return ReadExplorerTasks(module.gdf, game.gameInstallPath, tasks)
             ? S_OK
             : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

namespace {

// A text of the GDF as told on one line: at most 255 characters of it, then
// "...", a control character (a line end among them) as a space.
std::string Told(std::u16string text) {
  constexpr std::size_t kMost = 255;
  const bool cut = text.size() > kMost;
  if (cut) text.resize(kMost);
  for (char16_t& unit : text) {
    if (unit < 0x20) unit = u' ';
  }
  return Utf16ToUtf8(text) + (cut ? "..." : "");
}

}  // namespace

std::string DescribeExplorerTasks(const std::vector<ExplorerTask>& tasks, std::size_t indent) {
  const std::string at(indent, ' ');
  std::string text = at + "tasks the Games Explorer shows, read from the GDF:\n";
  if (tasks.empty()) text += at + "  (none)\n";
  for (const ExplorerTask& task : tasks) {
    text += at + "  " + (task.support ? "support" : "play");
    text +=
        task.primary ? ", primary (a double-click on the game runs it)" : " " + Told(task.index);
    text += "  " + Told(task.name) + "\n";
    if (task.hidden) {
      text += at + "    not shown: " + task.hidden + "\n";
      continue;
    }
    text += at + (task.link ? "    link       " : "    target     ") + Told(task.target) + "\n";
    if (task.arguments) text += at + "    arguments  " + Told(*task.arguments) + "\n";
  }
  return text;
}

bool ExplorerShowsGdfTasks() {
  const MachineSettings settings = ReadSettings();
  return settings.edition == Edition::kWin7 && HasGamesExplorer(settings);
}

}  // namespace standin
