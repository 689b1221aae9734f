#pragma once
// What the calls that only read a document need, answered straight from its
// parsed JSON: the same answers as the Database that database_from_json would
// build, without building it.

#include <string>
#include <string_view>
#include <vector>

#include "data/model.hpp"
#include "json/reader.hpp"

namespace vault_data {

class DocumentView {
 public:
  // Throws DatabaseLoadError wherever database_from_json would: for a log
  // record whose action is unknown. root must outlive the view.
  explicit DocumentView(vault_json::Element root);

  // Database::entry_names of the document.
  std::vector<std::string> entry_names() const;

  // Database::get_entry of the document; throws EntryDoesNotExist.
  Entry get_entry(std::string_view entry_name) const;

 private:
  vault_json::Element root_;
};

}  // namespace vault_data
