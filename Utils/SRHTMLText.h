#pragma once
// The text that a piece of HTML shows: tags, comments and the contents of head, script and
// style left out, character references decoded, white space collapsed as a browser does, and
// a line end for each line break and at the end of each block (paragraph, heading, list item,
// division). Reads any input in one pass; a tag that never closes ends the text.

#include <string>

namespace SRUtils {

std::string textOfHTML(const std::string& html);

} // namespace SRUtils
