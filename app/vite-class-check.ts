import { readdirSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import type { Plugin } from "vite";

/**
 * The build refuses a page whose components name a class that the built style sheet does not
 * produce. The utility framework quietly skips a name it cannot make (a misspelt utility, a
 * colour token that does not exist), and the element is then drawn as if the class were absent.
 */

/** One class name as a component writes it, with where it is written. */
export interface NamedClass {
  name: string;
  file: string;
  line: number;
}

/** Whether a property or attribute holds class names: `className`, `inputClassName`, ... */
const holdsClasses = (name: string) => name === "className" || name.endsWith("ClassName");

const JOINING = new Set([ts.SyntaxKind.BarBarToken, ts.SyntaxKind.QuestionQuestionToken, ts.SyntaxKind.PlusToken]);

const propertyName = (name: ts.PropertyName | ts.JsxAttributeName): string | null =>
  ts.isIdentifier(name) || ts.isStringLiteral(name) ? name.text : null;

/**
 * The class names the components write: in `className` attributes and properties, in the
 * arguments of `cn`, and in whatever constant, map or function those name, followed across files.
 * A name cut by a `${...}` in a template is left out, since only its whole form could be checked.
 */
export function namedClasses(program: ts.Program, files: readonly string[]): NamedClass[] {
  const checker = program.getTypeChecker();
  const found: NamedClass[] = [];
  const seen = new Set<ts.Node>();

  const record = (text: string, node: ts.Node, cutStart: boolean, cutEnd: boolean) => {
    const tokens = text.split(/\s+/);
    const first = 0;
    const last = tokens.length - 1;
    const source = node.getSourceFile();
    const line = source.getLineAndCharacterOfPosition(node.getStart()).line + 1;
    tokens.forEach((token, index) => {
      if (token === "") return;
      if ((cutStart && index === first) || (cutEnd && index === last)) return;
      found.push({ name: token, file: source.fileName, line });
    });
  };

  const declarationOf = (node: ts.Node): ts.Declaration | undefined => {
    let symbol = checker.getSymbolAtLocation(node);
    if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
    return symbol?.valueDeclaration ?? symbol?.declarations?.[0];
  };

  const returnsOf = (body: ts.Node, out: ts.Expression[]) => {
    ts.forEachChild(body, (child) => {
      if (ts.isFunctionLike(child)) return;
      if (ts.isReturnStatement(child) && child.expression) out.push(child.expression);
      else returnsOf(child, out);
    });
  };

  const walkDeclaration = (declaration: ts.Declaration | undefined) => {
    if (!declaration || declaration.getSourceFile().isDeclarationFile) return;
    if (ts.isVariableDeclaration(declaration) || ts.isParameter(declaration) || ts.isBindingElement(declaration)) {
      if (declaration.initializer) walk(declaration.initializer);
    } else if (ts.isPropertyAssignment(declaration)) {
      walk(declaration.initializer);
    } else if (ts.isFunctionDeclaration(declaration) && declaration.body) {
      const out: ts.Expression[] = [];
      returnsOf(declaration.body, out);
      out.forEach(walk);
    }
  };

  const walkCall = (call: ts.CallExpression) => {
    const callee = call.expression;
    if (ts.isPropertyAccessExpression(callee)) {
      // `[...].join(" ")`, `list.filter(Boolean).join(" ")`: the names are in the receiver.
      walk(callee.expression);
      return;
    }
    const declaration = declarationOf(callee);
    const isCn = ts.isIdentifier(callee) && callee.text === "cn";
    if (isCn) {
      call.arguments.forEach(walk);
      return;
    }
    if (declaration && ts.isVariableDeclaration(declaration) && declaration.initializer && ts.isArrowFunction(declaration.initializer)) {
      const arrow = declaration.initializer;
      if (ts.isBlock(arrow.body)) {
        const out: ts.Expression[] = [];
        returnsOf(arrow.body, out);
        out.forEach(walk);
      } else walk(arrow.body);
      return;
    }
    walkDeclaration(declaration);
  };

  function walk(node: ts.Node): void {
    if (seen.has(node)) return;
    seen.add(node);
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
      record(node.text, node, false, false);
    } else if (ts.isTemplateExpression(node)) {
      record(node.head.text, node, false, !/\s$/.test(node.head.text));
      node.templateSpans.forEach((span, index) => {
        walk(span.expression);
        const more = index < node.templateSpans.length - 1;
        record(span.literal.text, span.literal, !/^\s/.test(span.literal.text), more && !/\s$/.test(span.literal.text));
      });
    } else if (ts.isConditionalExpression(node)) {
      walk(node.whenTrue);
      walk(node.whenFalse);
    } else if (ts.isBinaryExpression(node)) {
      // `on && "a"` names "a"; `a ?? "b"`, `a || "b"` and `"a " + b` name both sides; a
      // comparison names nothing.
      const op = node.operatorToken.kind;
      if (op === ts.SyntaxKind.AmpersandAmpersandToken) walk(node.right);
      else if (JOINING.has(op)) {
        walk(node.left);
        walk(node.right);
      }
    } else if (ts.isParenthesizedExpression(node) || ts.isAsExpression(node) || ts.isSatisfiesExpression(node) || ts.isNonNullExpression(node)) {
      walk(node.expression);
    } else if (ts.isJsxExpression(node)) {
      if (node.expression) walk(node.expression);
    } else if (ts.isArrayLiteralExpression(node)) {
      node.elements.forEach(walk);
    } else if (ts.isObjectLiteralExpression(node)) {
      for (const property of node.properties) if (ts.isPropertyAssignment(property)) walk(property.initializer);
    } else if (ts.isElementAccessExpression(node)) {
      walk(node.expression);
    } else if (ts.isPropertyAccessExpression(node)) {
      const declaration = declarationOf(node);
      if (declaration) walkDeclaration(declaration);
      else walk(node.expression);
    } else if (ts.isIdentifier(node)) {
      walkDeclaration(declarationOf(node));
    } else if (ts.isCallExpression(node)) {
      walkCall(node);
    }
  }

  const visit = (node: ts.Node) => {
    if (ts.isJsxAttribute(node) && node.initializer && holdsClasses(propertyName(node.name) ?? "")) walk(node.initializer);
    else if (ts.isPropertyAssignment(node) && holdsClasses(propertyName(node.name) ?? "")) walk(node.initializer);
    else if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === "cn") node.arguments.forEach(walk);
    ts.forEachChild(node, visit);
  };
  for (const file of files) {
    const source = program.getSourceFile(file);
    if (source) visit(source);
  }
  return found;
}

/** Undoes CSS escapes: `\:` is ":", `\32 ` is "2". */
function unescapeCss(text: string): string {
  return text.replace(/\\([0-9a-fA-F]{1,6}) ?|\\(.)/gs, (_, hex: string | undefined, char: string | undefined) =>
    hex !== undefined ? String.fromCodePoint(Number.parseInt(hex, 16)) : (char ?? ""),
  );
}

/** Every class a style sheet's selectors name. */
export function producedClasses(css: string): Set<string> {
  let selectors = css.replace(/\/\*[\s\S]*?\*\//g, "");
  // Declarations hold no selectors, and their values (`.5s`, `url(a.svg)`) would read as classes.
  selectors = selectors.replace(/\{[^{}]*\}/g, "{}");
  const produced = new Set<string>();
  for (const match of selectors.matchAll(/\.((?:\\[0-9a-fA-F]{1,6} ?|\\.|[\w-]|[^\x00-\x7f])+)/gs)) {
    produced.add(unescapeCss(match[1]!));
  }
  return produced;
}

/** The page's own sources: everything under `src` but the tests. */
export function pageSources(srcDir: string): string[] {
  const files: string[] = [];
  for (const entry of readdirSync(srcDir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !/\.tsx?$/.test(entry.name) || /\.test\.tsx?$/.test(entry.name) || entry.name.endsWith(".d.ts")) continue;
    files.push(join(entry.parentPath, entry.name));
  }
  return files.sort();
}

/**
 * A program over the files, resolving their imports as the project does. Only the page's own
 * modules are read: a class is never named inside a library, and leaving their declarations and
 * the standard library out keeps the check to a second or two.
 */
export function programFor(tsconfig: string, files: readonly string[]): ts.Program {
  const read = ts.readConfigFile(tsconfig, (path) => ts.sys.readFile(path));
  const parsed = ts.parseJsonConfigFileContent(read.config, ts.sys, join(tsconfig, ".."));
  const options: ts.CompilerOptions = { ...parsed.options, noEmit: true, noLib: true, types: [] };
  const host = ts.createCompilerHost(options);
  const readSource = host.getSourceFile.bind(host);
  host.getSourceFile = (fileName, language, onError, fresh) =>
    fileName.includes("/node_modules/")
      ? ts.createSourceFile(fileName, "export {};", language)
      : readSource(fileName, language, onError, fresh);
  return ts.createProgram({ rootNames: files, options, host });
}

/** The names the components write that the sheet does not produce, once per name and place. */
export function unproducedClasses(named: readonly NamedClass[], produced: ReadonlySet<string>): NamedClass[] {
  const reported = new Set<string>();
  return named.filter((entry) => {
    const key = `${entry.name}\0${entry.file}\0${entry.line}`;
    if (produced.has(entry.name) || reported.has(key)) return false;
    reported.add(key);
    return true;
  });
}

/** Fails the page's build when a component names a class its style sheet lacks. */
export function classCheck(appDir: string): Plugin {
  let checked = false;
  return {
    name: "vexo-class-check",
    apply: "build",
    configResolved(config) {
      // Test pages built with this configuration have sheets of their own.
      checked = relative(appDir, config.root) === "";
    },
    generateBundle(_options, bundle) {
      if (!checked) return;
      const css = Object.values(bundle)
        .flatMap((file) => (file.type === "asset" && file.fileName.endsWith(".css") ? [String(file.source)] : []))
        .join("\n");
      const srcDir = join(appDir, "src");
      const files = pageSources(srcDir);
      const missing = unproducedClasses(namedClasses(programFor(join(appDir, "tsconfig.json"), files), files), producedClasses(css));
      if (missing.length === 0) return;
      const lines = missing.map((entry) => `  ${relative(appDir, entry.file)}:${entry.line}: ${entry.name}`);
      this.error(`classes that the style sheet does not produce:\n${lines.join("\n")}`);
    },
  };
}
