/*
 * Checks a data directory in one pass and gathers what it finds into a report, which RunValidate
 * prints and turns into an exit code. ValidateDataDir takes the layer table, the deployment
 * configuration, the templates, the scenes and then the registered validators, passing each step's
 * errors through one Collector. The configuration is loaded before the templates because the
 * library's checks read it, and a single library serves both templates and scenes.
 */
#include "platform/data/Validate.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "platform/data/DataFiles.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/EnabledIfCheck.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/data/TemplateLibrary.h"

namespace sky {
namespace {

// A static inside the function is built on first use, so a validator can be registered even from
// another file's static initialiser.
std::vector<DataValidator>& Validators() {
  static std::vector<DataValidator> validators;
  return validators;
}

// Keeps the first report of each error: a broken template is named by everything that uses it.
struct Collector {
  ValidationReport& report;
  // Only detects repeats, through DataError's ordering; the report's vector keeps the order found.
  std::set<DataError> seen;
  void Add(const std::vector<DataError>& errors) {
    for (const DataError& e : errors)
      if (seen.insert(e).second) report.errors.push_back(e);
  }
};

}  // namespace

void AddDataValidator(DataValidator validator) { Validators().push_back(std::move(validator)); }

// The field annotations of a file that loaded far enough to be read.
void CheckAnnotations(const std::string& dataDir, const std::string& file, std::vector<DataError>& warnings) {
  std::string text;
  DataError error;
  // A file that can't be read is passed over, and its read error is dropped here.
  if (ReadDataFile(dataDir, file, text, error)) CheckEnabledIf(file, text, warnings);
}

ValidationReport ValidateDataDir(const std::string& dataDir, const std::string& overlayConfig) {
  ValidationReport report;
  Collector out{report, {}};
  std::error_code ec;
  // The error_code overload makes a failed lookup count as "not a directory" instead of throwing.
  if (!std::filesystem::is_directory(dataDir, ec)) {
    out.Add({{dataDir, "", "not a data directory"}});
    return report;
  }
  if (DataPathExists(dataDir, "physics.json")) {
    ++report.files;
    std::string text;
    DataError error;
    if (!ReadDataFile(dataDir, "physics.json", text, error) || !ParseLayerTable(text, "physics.json", error))
      out.Add({error});
  }
  // The data is checked against the configuration it is deployed with (ad-unit ids, links);
  // against none when that is refused itself.
  DeploymentConfig config;
  // Stays true when there is neither a file nor an overlay, so the checks then run against a
  // default configuration; only a failed load leaves the library without one.
  bool configRead = true;
  if (DataPathExists(dataDir, kDeploymentConfigFile) || !overlayConfig.empty()) {
    // Each bool adds 0 or 1: a base file with an overlay counts as two.
    report.files += DataPathExists(dataDir, kDeploymentConfigFile) + !overlayConfig.empty();
    std::vector<DataError> errors;
    configRead = LoadDeploymentConfig(dataDir, overlayConfig, config, errors);
    out.Add(errors);
  }
  TemplateLibrary lib(dataDir);
  // The library keeps this pointer, so config must outlive lib, which its earlier declaration
  // ensures.
  if (configRead) lib.SetConfig(&config);
  for (const std::string& file : ListDataFiles(dataDir, "templates", ".json")) {
    ++report.files;
    // 15 is "templates/" (10) plus ".json" (5): "templates/parts/pole.json" has 25 characters,
    // leaving the 10 of "parts/pole".
    const std::string name = file.substr(std::string("templates/").size(), file.size() - 15);
    if (!IsSafeDataName(name)) {
      out.Add({{file, "", "invalid template name (letters, digits, '_', '-' and '.' only)"}});
      continue;
    }
    std::vector<DataError> errors;
    lib.Template(name, &errors);
    out.Add(errors);
    CheckAnnotations(dataDir, file, report.warnings);
  }
  for (const std::string& file : ListDataFiles(dataDir, "scenes", ".json")) {
    ++report.files;
    // Likewise 7 + 5 = 12: "scenes/Main.json" gives "Main".
    const std::string name = file.substr(std::string("scenes/").size(), file.size() - 12);
    // Template names may contain folders, but a scene must lie directly in scenes/.
    if (!IsSafeDataName(name) || name.find('/') != std::string::npos) {
      out.Add({{file, "", "invalid scene name (scenes/<Name>.json, letters, digits, '_', '-' and '.' only)"}});
      continue;
    }
    std::vector<DataError> errors;
    lib.CompileSceneFile(file, errors);
    out.Add(errors);
    CheckAnnotations(dataDir, file, report.warnings);
  }
  for (const auto& validator : Validators()) {
    std::vector<DataError> errors;
    report.files += validator(dataDir, errors);
    out.Add(errors);
  }
  return report;
}

int RunValidate(const std::string& dataDir, std::ostream& out, std::ostream& err, const std::string& overlayConfig) {
  const ValidationReport report = ValidateDataDir(dataDir, overlayConfig);
  // Warnings are printed even when there are errors, and they don't affect the exit code.
  for (const DataError& w : report.warnings) err << "warning: " << w.Format() << "\n";
  if (!report.errors.empty()) {
    for (const DataError& e : report.errors) err << e.Format() << "\n";
    err << "validate: " << report.errors.size() << " error" << (report.errors.size() == 1 ? "" : "s") << " in "
        << dataDir << "\n";
    return 2;
  }
  out << "validate: " << report.files << " data file" << (report.files == 1 ? "" : "s") << " in " << dataDir
      << ", no errors";
  if (!report.warnings.empty())
    out << ", " << report.warnings.size() << " warning" << (report.warnings.size() == 1 ? "" : "s");
  out << "\n";
  return 0;
}

}  // namespace sky
