// What the browser benches share: their command-line options and the
// median they print.
const argv = process.argv.slice(2);

/// The value after `name` on the command line, or `fallback`.
export const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at >= 0 && at + 1 < argv.length ? argv[at + 1] : fallback;
};

/// Whether `name` stands on the command line.
export const flag = (name) => argv.includes(name);

/// The middle value (the mean of the middle two for an even count).
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
