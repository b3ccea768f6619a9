#pragma once

// Templates written to exhaust a render: far more output, repetition,
// growth or reading than any printout needs. Each must end, soon and within
// a few hundred megabytes, with the engine error that `message` begins, on
// line `line` of the template. The budget test and bench_hostile_templates
// render them.
namespace jinjahostile {

struct Hostile {
    const char* name;
    const char* source;
    const char* message;
    int line;
};

inline constexpr char OUTPUT[] = "output too long";
inline constexpr char TEXT[] = "too much text";
inline constexpr char RESULT[] = "result too large";
inline constexpr char STEPS[] = "too many steps";
inline constexpr char ITEMS[] = "too many items";

inline constexpr Hostile TEMPLATES[] = {
    // Text: billions of characters written, built or printed.
    {"large_writes", "{% for i in range(200) %}\n{{ 'x' * 2**25 }}\n{% endfor %}", TEXT, 2},
    {"small_writes",
     "{% for i in range(100000) %}{% for j in range(100000) %}"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx{% endfor %}{% endfor %}",
     OUTPUT, 1},
    {"doubled_text",
     "{% set ns = namespace(s='x') %}\n{% for i in range(64) %}{% set ns.s = ns.s ~ ns.s %}"
     "{% endfor %}",
     TEXT, 2},
    {"doubled_sum",
     "{% set ns = namespace(s='x') %}\n{% for i in range(64) %}{% set ns.s = ns.s + ns.s %}"
     "{% endfor %}",
     RESULT, 2},
    {"joined", "{% set row = 'x' * 1000 %}\n{{ ([row] * 100000)|join|length }}", RESULT, 2},
    {"printed_list", "{{ ['x' * 2**24] * 100 }}", TEXT, 1},
    {"nested_lists",
     "{% set ns = namespace(l=[1]) %}{% for i in range(60) %}{% set ns.l = [ns.l, ns.l] %}"
     "{% endfor %}\n{{ ns.l|string|length }}",
     TEXT, 2},
    {"escaped", "{{ ('\"' * 2**25)|escape|length }}", RESULT, 1},
    {"replaced", "{{ ('x' * 10000).replace('', 'y' * 20000)|length }}", RESULT, 1},
    {"indented", "{{ ('\\n' * 1000000)|indent(1000, blank=true)|length }}", RESULT, 1},
    {"wrapped", "{{ ('x ' * 1000000)|wordwrap(1, wrapstring='y' * 1000)|length }}", RESULT, 1},
    {"formatted", "{{ '{:>30000000}{:>30000000}'.format(1, 2)|length }}", RESULT, 1},
    // Repetition: loops, calls and walks through lists that would take hours.
    {"nested_loops",
     "{% for i in range(100000) %}\n{% for j in range(100000) %}{% endfor %}{% endfor %}", STEPS,
     2},
    {"doubling_macro",
     "{% macro f(n) %}{% if n %}{{ f(n - 1) }}{{ f(n - 1) }}{% endif %}{% endmacro %}\n"
     "{{ f(50) }}",
     STEPS, 1},
    {"sorted_in_loop",
     "{% set l = range(100000)|list %}\n{% for i in range(1000) %}{% set s = l|sort %}"
     "{% endfor %}",
     STEPS, 2},
    {"summed_in_loop",
     "{% set l = range(100000)|list %}\n{% for i in range(100000) %}{% set s = l|sum %}"
     "{% endfor %}",
     STEPS, 2},
    {"searched_in_loop",
     "{% set s = 'x' * 2**25 %}\n{% for i in range(100000) %}{% if 'y' in s %}{% endif %}"
     "{% endfor %}",
     STEPS, 2},
    {"unique", "{{ range(100000)|unique|list|length }}", STEPS, 1},
    {"characters", "{{ ('x' * 2**24)|list|length }}", STEPS, 1},
    // Growth: tens of millions of items appended, extended, repeated or filled.
    {"appended",
     "{% set l = [] %}\n{% for i in range(100000) %}{% for j in range(600) %}"
     "{% set _ = l.append(j) %}{% endfor %}{% endfor %}",
     ITEMS, 2},
    {"extended",
     "{% set l = [] %}\n{% for i in range(600) %}{% set _ = l.extend(range(100000)) %}"
     "{% endfor %}",
     ITEMS, 2},
    {"repeated", "{% set l = [0] * 30000000 %}\n{{ l|sort|join|length }}", ITEMS, 1},
    {"updated",
     "{% set d = {} %}\n{% for i in range(100000) %}{% for j in range(600) %}"
     "{% set _ = d.update({i ~ '-' ~ j: j}) %}{% endfor %}{% endfor %}",
     ITEMS, 2},
    {"split", "{{ (' ' * 2**25).split(' ')|length }}", ITEMS, 1},
    {"batched", "{{ [1]|batch(30000000, 0)|list|length }}", ITEMS, 1},
    {"sliced", "{{ [1]|slice(30000000)|list|length }}", ITEMS, 1},
};

} // namespace jinjahostile
