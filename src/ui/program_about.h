// What the program says about itself when nobody else can: its name,
// version, licence, the notices of the parts it is built from and where its
// README is. Shown in the tab 关于 until (and unless) the authors' page
// arrives, and printed by --version.
#pragma once

#include <string>
#include <string_view>

namespace quorrin::ui {

// The about text as the tab's HTML.
std::string ProgramAboutHtml();

// "<program> VERSION" with the copyright and licence lines, for --version.
std::string VersionText(std::string_view program);

}  // namespace quorrin::ui
