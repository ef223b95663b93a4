'use strict';
// Parses statements with the PL/SQL grammar of antlr4ts-sql, the way Oracle receives them from its
// ODBC driver: parameter markers '?' become :1, :2, ... (outside literals, quoted names and
// comments), the text is upper-cased (the grammar's keywords are upper-case), and it must be one
// statement: one SQL statement without a closing ';', or one PL/SQL block ending in "END;".
//
//   node check_grammar.js statements <file>  every {"name","sql"|"error"} line of the file
//                                            (written by render_oracle_statements) must parse
//   node check_grammar.js cases <file>       a table of texts that must parse or must not
//
// Prints one line per failure and a closing "N passed, N failed"; exits 1 on any failure and on
// an empty input (a table that did not come through is a failure, not a pass).
const fs = require('fs');
const path = require('path');

const modules = process.env.ORACLE_GRAMMAR_MODULES || path.join(__dirname, 'node_modules');
function load(p) {
  try {
    return require(path.join(modules, p));
  } catch (e) {
    console.error(`cannot load ${p} from ${modules} (run scripts/deps.sh): ${e.message}`);
    process.exit(2);
  }
}
// The package's own index does not load on current Node: the lexer and parser come directly.
const { CharStreams } = load('antlr4ts/CharStreams');
const { CommonTokenStream } = load('antlr4ts/CommonTokenStream');
const { BailErrorStrategy } = load('antlr4ts/BailErrorStrategy');
const { DefaultErrorStrategy } = load('antlr4ts/DefaultErrorStrategy');
const { PredictionMode } = load('antlr4ts/atn/PredictionMode');
const { TerminalNode } = load('antlr4ts/tree/TerminalNode');
const { PlSqlLexer } = load('antlr4ts-sql/dist/src/grammar-output/plsql/PlSqlLexer');
const { PlSqlParser, Unit_statementContext } = load('antlr4ts-sql/dist/src/grammar-output/plsql/PlSqlParser');

const MESSAGE_LENGTH = 160;

// '?' markers as Oracle's positional binds; literals ('...', q'[...]'), quoted names and comments
// are copied unchanged.
function oracleMarkers(sql) {
  let out = '';
  let n = 0;
  let i = 0;
  const closers = { '[': ']', '{': '}', '(': ')', '<': '>' };
  while (i < sql.length) {
    const c = sql[i];
    const rest = sql.slice(i);
    let end = -1;
    if (/^[qQ]'/.test(rest) && rest.length > 2) {
      const close = (closers[rest[2]] || rest[2]) + "'";
      const at = sql.indexOf(close, i + 3);
      end = at < 0 ? sql.length : at + 2;
    } else if (c === "'") {
      end = i + 1;
      for (;;) {
        const at = sql.indexOf("'", end);
        if (at < 0) { end = sql.length; break; }
        if (sql[at + 1] === "'") { end = at + 2; continue; }
        end = at + 1;
        break;
      }
    } else if (c === '"') {
      const at = sql.indexOf('"', i + 1);
      end = at < 0 ? sql.length : at + 1;
    } else if (rest.startsWith('--')) {
      const at = sql.indexOf('\n', i);
      end = at < 0 ? sql.length : at;
    } else if (rest.startsWith('/*')) {
      const at = sql.indexOf('*/', i + 2);
      end = at < 0 ? sql.length : at + 2;
    }
    if (end > i) {
      out += sql.slice(i, end);
      i = end;
    } else {
      out += c === '?' ? ':' + ++n : c;
      ++i;
    }
  }
  return out;
}

function cut(text, n = MESSAGE_LENGTH) {
  const flat = String(text).replace(/\s+/g, ' ').trim();
  return flat.length > n ? flat.slice(0, n - 3) + '...' : flat;
}

function parseTree(text, sll) {
  const errors = [];
  const listener = {
    syntaxError: (_r, _sym, line, col, msg) => errors.push(`line ${line}:${col} ${msg}`),
  };
  const lexer = new PlSqlLexer(CharStreams.fromString(text.toUpperCase()));
  lexer.removeErrorListeners();
  lexer.addErrorListener(listener);
  const parser = new PlSqlParser(new CommonTokenStream(lexer));
  parser.removeErrorListeners();
  if (sll) {
    parser.interpreter.setPredictionMode(PredictionMode.SLL);
    parser.errorHandler = new BailErrorStrategy();
  } else {
    parser.interpreter.setPredictionMode(PredictionMode.LL);
    parser.errorHandler = new DefaultErrorStrategy();
    parser.addErrorListener(listener);
  }
  const tree = parser.sql_script();
  return { tree, errors };
}

// The first problem of `sql` as Oracle would meet it, or null when it parses as one statement.
function check(sql) {
  const text = oracleMarkers(sql);
  let result;
  try {
    // The fast prediction first; only a text it gives up on is parsed again with full prediction,
    // which also reports the error.
    result = parseTree(text, true);
  } catch (e) {
    result = null;
  }
  if (!result || result.errors.length) result = parseTree(text, false);
  if (result.errors.length) return result.errors[0];
  const top = result.tree.children || [];
  const units = top.filter((c) => c instanceof Unit_statementContext);
  if (units.length !== 1) return `${units.length} statements where the driver sends one`;
  if (top.some((c) => c instanceof TerminalNode && c.text === ';'))
    return "a SQL statement sent through the driver ends without ';' (ORA-00911)";
  if (top.length !== 2) return 'something besides one statement';
  return null;
}

function readLines(file) {
  return fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .filter((l) => l.trim() !== '')
    .map((l, i) => {
      try {
        return JSON.parse(l);
      } catch (e) {
        throw new Error(`${file}:${i + 1}: not a JSON line: ${e.message}`);
      }
    });
}

function statements(file) {
  const items = readLines(file);
  let passed = 0;
  let failed = 0;
  for (const item of items) {
    const problem = item.error !== undefined ? `does not render: ${item.error}` : check(item.sql);
    if (problem === null) {
      ++passed;
      continue;
    }
    ++failed;
    console.log(`FAIL ${item.name}: ${cut(problem)}`);
    if (item.sql !== undefined) console.log(`     ${cut(item.sql, 400)}`);
  }
  if (items.length === 0) {
    console.log(`no statements in ${file}`);
    ++failed;
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

function cases(file) {
  const table = JSON.parse(fs.readFileSync(file, 'utf8'));
  let passed = 0;
  let failed = 0;
  for (const c of table) {
    const problem = check(c.sql);
    const accepted = problem === null;
    if (accepted === c.valid) {
      ++passed;
      continue;
    }
    ++failed;
    console.log(`FAIL ${c.why}: ${c.valid ? `refused (${cut(problem)})` : 'accepted'}: ${cut(c.sql, 200)}`);
  }
  if (table.length === 0) ++failed;
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

const [command, file] = process.argv.slice(2);
if (!file || (command !== 'statements' && command !== 'cases')) {
  console.error('usage: node check_grammar.js statements|cases <file>');
  process.exit(2);
}
process.exit((command === 'statements' ? statements(file) : cases(file)) ? 0 : 1);
