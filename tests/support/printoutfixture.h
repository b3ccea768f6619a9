#pragma once

#include "Main/jinja/value.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The template variables of tests/fixtures/printout_contexts.json: one
// context per printout kind of each scenario.
namespace testenv {

using Json = nlohmann::ordered_json;

// The whole file; null when it cannot be read. Integers and doubles stay
// apart (7 and 7.0), as they are in the template data.
const Json& printoutFixture();
std::vector<std::string> printoutContextNames();
const Json& printoutContext(const std::string& name);

QString text(const Json& j);
jinja::Value toValue(const Json& j);

} // namespace testenv
