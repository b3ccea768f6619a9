#pragma once

#include "Main/jinja/environment.h"

#include <QString>
#include <QVariant>

#include <memory>

// The text forms of amounts and counts shown on screen and on printouts, and
// the environment printout templates are rendered in.
namespace documents {

// A fee as typed or stored, with a decimal comma and at least two decimals
// where it has fewer: never rounded, never grouped ("12.5" gives "12,50").
QString beautyPrice(const QVariant& price);

// Two decimals, rounded from the exact binary value with ties to even, the
// thousands parted by no-break spaces ("1 234,50").
QString currency(const QVariant& value);

// A page or hour count without a needless fraction ("2", "1,5").
QString format_number(const QVariant& value);

// The printout templates of `templates_dir` by file name, with Jinja2's
// default options (nothing escaped, so a tag in the data stays a tag) and
// the filters `currency`, `number` and `float`, the last reading "53,17"
// as 53.17 in place of the built-in one. A template file edited while the
// program runs is used in its new form at its next use.
std::unique_ptr<jinja::Environment> template_environment(const QString& templates_dir);

} // namespace documents
