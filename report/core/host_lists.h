// Host names as an administrator handles them: in natural order (node2 before node10), checked
// as plain host names before they go into a shell line, and folded into a Slurm host list.
#pragma once

#include <string>
#include <vector>

namespace benchreport {

// Whether a comes before b in natural order: runs of digits compare by their value (a shorter
// run of leading zeros first on a tie), everything else byte by byte.
bool natural_less(const std::string& a, const std::string& b);

// Whether the name is a plain host name: not empty, only ASCII letters, digits, '-' and '.'.
// Only such names are safe to paste into a shell line unquoted.
bool is_plain_host_name(const std::string& name);

// The names as a Slurm host list: names that differ only in a final number fold into one
// bracket of ranges, the number's zero padding kept ("cn[001-003,010],node[3,17-18],login").
// Groups follow the natural order of their first name; duplicates count once. The names must
// be plain host names.
std::string slurm_host_list(std::vector<std::string> names);

}  // namespace benchreport
