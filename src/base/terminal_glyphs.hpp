#pragma once
// The file layer a save goes through where the operator may name a terminal: lines written
// in place to a terminal are shown as the CP866 glyphs of their bytes (UTF-8), so that no
// byte of a data file reaches it as a control code. Files, pipes and other devices get the
// data file's own bytes. Every other call goes to the wrapped layer unchanged.

#include <map>
#include <string>
#include <string_view>

#include "file_layer.hpp"

namespace applicants {

class TerminalGlyphLayer : public FileLayer {
 public:
  explicit TerminalGlyphLayer(FileLayer& inner) : inner_(inner) {}

  int status(const std::string& path, FileInfo& out) override { return inner_.status(path, out); }
  int resolve(const std::string& path, std::string& out) override {
    return inner_.resolve(path, out);
  }
  int link_status(const std::string& path, FileInfo& out) override {
    return inner_.link_status(path, out);
  }
  int open_read(const std::string& path, Handle& out) override {
    return inner_.open_read(path, out);
  }
  int describe(Handle h, FileInfo& out) override { return inner_.describe(h, out); }
  int read(Handle h, char* buffer, std::size_t size, std::size_t& got) override {
    return inner_.read(h, buffer, size, got);
  }
  int create_temp(const std::string& target, Handle& out, std::string& temp_path) override {
    return inner_.create_temp(target, out, temp_path);
  }
  void remove_stale_temps(const std::string& target) override { inner_.remove_stale_temps(target); }
  int probe_write(const std::string& path) override { return inner_.probe_write(path); }
  // A terminal opened here is one whose lines are shown as glyphs.
  int open_in_place(const std::string& path, Handle& out) override;
  // To a terminal: each whole line (up to its LF) as glyphs followed by CR LF, the rest kept
  // for the next write or the close; all of `size` counts as written once the glyphs are.
  int write(Handle h, const char* data, std::size_t size, std::size_t& written) override;
  bool is_terminal(Handle h) override { return inner_.is_terminal(h); }
  int set_mode(Handle h, unsigned mode) override { return inner_.set_mode(h, mode); }
  int set_owner(Handle h, unsigned owner, unsigned group) override {
    return inner_.set_owner(h, owner, group);
  }
  int sync(Handle h) override { return inner_.sync(h); }
  // Shows what is left of a terminal's last line first.
  int close(Handle h) override;
  void close_later(Handle h) override { inner_.close_later(h); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    return inner_.rename_new(from, to);
  }
  int remove(const std::string& path) override { return inner_.remove(path); }
  int sync_directory_of(const std::string& path) override { return inner_.sync_directory_of(path); }
  unsigned new_file_mode() override { return inner_.new_file_mode(); }
  unsigned user_id() override { return inner_.user_id(); }
  std::string home_directory() override { return inner_.home_directory(); }

 private:
  int write_out(Handle h, std::string_view bytes);

  FileLayer& inner_;
  // The terminals open in place, each with the start of a line not yet shown.
  std::map<Handle, std::string> terminals_;
};

}  // namespace applicants
