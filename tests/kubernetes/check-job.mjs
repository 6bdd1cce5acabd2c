// Checks the Kubernetes Job shown in a Markdown file (the README's yaml
// block whose document is `kind: Job`) against the Kubernetes API schema:
// types, required fields and enumerations with the schema's own validator
// (kubernetes-models), and every key against the fields the API defines,
// which that validator lets pass; a misspelt key would otherwise be dropped
// by the API server without a word.
//
//   node check-job.mjs README.md
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parse } from "yaml";
import { Job } from "kubernetes-models/batch/v1/Job";

const declarationOf = (specifier) => fileURLToPath(import.meta.resolve(specifier)).replace(/\.js$/, ".d.ts");

function jobsIn(markdown) {
  const jobs = [];
  const fence = /^```yaml[^\n]*\n([\s\S]*?)^```/gm;
  for (const m of markdown.matchAll(fence)) {
    const doc = parse(m[1]);
    if (doc && doc.kind === "Job") jobs.push(doc);
  }
  return jobs;
}

// The fields of an API type from its declaration file: name -> the file and
// interface of its type (objects), or null (plain values).
const fieldCache = new Map();
function fieldsOf(file, name) {
  const key = file + "#" + name;
  if (fieldCache.has(key)) return fieldCache.get(key);
  const text = readFileSync(file, "utf8");
  const imports = new Map();
  for (const m of text.matchAll(/^import \{ (\w+) \} from "([^"]+)";/gm)) {
    const target = m[2].startsWith(".")
      ? join(dirname(file), m[2].replace(/\.js$/, ".d.ts"))
      : declarationOf(m[2]);
    imports.set(m[1], target);
  }
  const body = text.match(new RegExp(`export interface ${name}(?: extends [^{]+)? \\{([\\s\\S]*?)\\n\\}`));
  if (!body) throw new Error(`no interface ${name} in ${file}`);
  const fields = new Map();
  for (const m of body[1].matchAll(/^ {4}"([^"]+)"\??: (.+)$/gm)) {
    // A map ("labels"?: { [key: string]: string }) has keys of its own choosing.
    const type = m[2].endsWith("{") ? null : m[2].match(/\b(I\w+)\b/);
    const target = type && imports.get(type[1]);
    fields.set(m[1], target ? { file: target, name: interfaceIn(target, type[1]) } : null);
  }
  fieldCache.set(key, fields);
  return fields;
}

// A declaration file re-exports its interface under the imported name.
function interfaceIn(file, importedName) {
  const text = readFileSync(file, "utf8");
  const alias = text.match(new RegExp(`(\\w+) as ${importedName}\\b`));
  if (alias) return alias[1];
  const direct = text.match(/export interface (\w+) \{/);
  return direct ? direct[1] : importedName;
}

function unknownKeys(value, type, path, out) {
  if (Array.isArray(value)) {
    value.forEach((item, i) => unknownKeys(item, type, `${path}[${i}]`, out));
    return;
  }
  if (value === null || typeof value !== "object" || !type) return;
  const fields = fieldsOf(type.file, type.name);
  for (const [key, item] of Object.entries(value)) {
    if (!fields.has(key)) out.push(`${path}.${key}: no such field`);
    else unknownKeys(item, fields.get(key), `${path}.${key}`, out);
  }
}

const file = process.argv[2];
const jobs = jobsIn(readFileSync(file, "utf8"));
if (jobs.length === 0) {
  console.error(`${file}: no Kubernetes Job in a yaml block`);
  process.exit(1);
}
let failed = false;
const jobType = { file: declarationOf("kubernetes-models/batch/v1/Job"), name: "IJob" };
for (const job of jobs) {
  const name = job.metadata?.name ?? "(unnamed)";
  const problems = [];
  try {
    new Job(job).validate();
  } catch (error) {
    problems.push(error.message);
  }
  unknownKeys(job, jobType, "", problems);
  for (const p of problems) console.error(`${file}: Job ${name}: ${p}`);
  if (problems.length === 0) console.log(`${file}: Job ${name} matches the Kubernetes batch/v1 schema`);
  failed ||= problems.length > 0;
}
process.exit(failed ? 1 : 0);
