/*
 * Builds the program's about HTML and its --version text from build-time macros for version,
 * homepage and bug address. The homepage and bug-report lines are left out when their macro is
 * empty, and the paragraph on documentation differs by platform.
 */
#include "ui/program_about.h"

namespace quorrin::ui {
namespace {

constexpr std::string_view kVersion = QUORRIN_VERSION;
constexpr std::string_view kHomepage = QUORRIN_HOMEPAGE;  // empty when the build names none
constexpr std::string_view kBugAddress = QUORRIN_BUG_ADDRESS;

#ifdef _WIN32
// The zip holds both programs with these files beside them.
constexpr std::string_view kWhere =
    "<p>使用说明：程序所在文件夹中的 README.txt。许可证全文：LICENSE；"
    "所用开源组件（curl、PCRE2、zlib、qr-code-generator、MinGW-w64 运行库）的许可证："
    "THIRD-PARTY-NOTICES.txt。</p>";
#else
// QUORRIN_DOC_DIR is joined by literal concatenation, so it has to expand to a string literal.
constexpr std::string_view kWhere =
    "<p>使用说明：README.md 与手册页（man quorrin、man quorrin-cli），在 " QUORRIN_DOC_DIR
    "。所用开源组件（Qt 6、libcurl、PCRE2、libproxy）各有其许可证，见 " QUORRIN_DOC_DIR
    "/copyright 与系统中各软件包的 copyright 文件。</p>";
#endif

}  // namespace

std::string ProgramAboutHtml() {
  std::string html = "<h3>Quorrin " + std::string(kVersion) + "</h3>";
  html +=
      "<p>主播神曲下载工具：采集 YY 神曲的首页、日榜、月榜和主播作品，"
      "并把神曲保存为 mp4 文件。</p>";
  html += "<p>版本 " + std::string(kVersion) +
          "。MIT 许可证（MIT License），Copyright (c) 2026 Zandrel。</p>";
  html += kWhere;
  // The address serves as both the link target and the link text.
  if (!kHomepage.empty())
    html += "<p>主页：<a href=\"" + std::string(kHomepage) + "\">" + std::string(kHomepage) +
            "</a></p>";
  if (!kBugAddress.empty())
    html += "<p>问题反馈：<a href=\"" + std::string(kBugAddress) + "\">" +
            std::string(kBugAddress) + "</a></p>";
  return html;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " + std::string(kVersion) +
         "\nCopyright (c) 2026 Zandrel\nMIT License\n";
}

}  // namespace quorrin::ui
