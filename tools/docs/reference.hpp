// The generated parts of the block reference pages: the record tables, from the field lists of
// korvan_records.h and the field comments of korvan.h; the status tables, from the one status
// list; the index of the blocks; and the splicing of these parts into the written pages.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_fields.hpp"

namespace korvan::docs {

// What korvan.h says in its comments: the line above each record type, and the comment of each
// of its fields.
struct HeaderComments {
  std::map<std::string, std::string, std::less<>> records;  // record type -> description
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> fields;
};

// Reads the comments of every `typedef struct Name { ... } Name;` of the header text.
HeaderComments ReadHeaderComments(std::string_view header);

// A field as a page shows it, read from its comment.
struct FieldDoc {
  std::string type;     // as an IEC 61131-3 programmer declares it: "REAL", "ARRAY[0..5] OF REAL"
  std::string unit;     // "s", "%", "units/s", or empty where the comment names none
  std::string zero;     // what the zero-filled record means for the field: "0 (none)", "FALSE"
  std::string takenAt;  // inputs and parameters: when the block reads the field
  std::string meaning;  // the comment without the clause that says when the field is taken
};

// `variant` is the block's frame ('A' ... 'D'); it decides when a parameter whose comment does
// not say so is taken over.
FieldDoc DescribeField(const host::FieldInfo& field, char variant, std::string_view comment);

// The comment of a field; throws RunError naming the field when korvan.h has none.
const std::string& CommentOf(const HeaderComments& comments, std::string_view record,
                             std::string_view field);

// Markdown: the tables of a block's parameters, inputs and outputs and a summary of its internal
// fields.
std::string RecordSection(const host::BlockInfo& block, const HeaderComments& comments);
// Markdown: every status code the block can raise, in the order of the status list (a line saying
// so when the list names none); throws RunError for a name that is no block of the list.
std::string StatusSection(std::string_view block);
// Markdown: the table of all blocks with their pages, for the index.
std::string BlockIndex(const HeaderComments& comments);

// Replaces the body of every generated part of `page` with the text given for its name. A part
// starts with a line "<!-- generated: NAME ... -->" and ends with "<!-- end of generated: NAME
// -->". Throws RunError, naming `pageName`, when a part is missing, unknown or not closed.
std::string Splice(std::string_view page, std::string_view pageName,
                   const std::map<std::string, std::string, std::less<>>& parts);

}  // namespace korvan::docs
