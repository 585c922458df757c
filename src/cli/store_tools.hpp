#pragma once
// The tools on a shared store: --copy between data files and stores, and the store side of
// --check and --export. A store's fault is one line "URI: reason" with status 1.

#include <string>

#include "base/base.hpp"
#include "base/file_layer.hpp"
#include "cli/data_file_tools.hpp"

namespace applicants::cli {

// The exit status of a store that cannot be reached or read.
inline constexpr int kStoreStatus = 1;

// Reads the applicant list of the store `uri` into `out` (empty), in stored order. False, with
// the reason in `error` ("URI: reason"), when the store cannot be read.
bool read_store(const std::string& uri, ApplicantBase& out, std::string& error);

// Copies the records of FROM to TO, each a data file or a store URI. A file is written as the
// program saves one (all of the new file or the old one), a store replaced in one
// transaction (all of the new list or the old one); a store holds applicants only. From a
// file to a store and back gives the same bytes.
int copy_records(const std::string& from, const std::string& to, Streams& streams,
                 FileLayer& layer);

}  // namespace applicants::cli
