// How a file name or path is shown. A name whose bytes are not UTF-8 reaches
// the page with each such byte as its escape character (U+EF80..U+EFFF, the
// native side's name escape), which the page hands back unchanged to reach the
// file. Fonts have no picture for those characters: on screen each shows as
// U+FFFD, as file managers show such names. Only for showing: the text the
// page acts on keeps its escapes.
const nameEscapes = /[\uEF80-\uEFFF]/g;

export function shownName(text: string): string {
  return text.replace(nameEscapes, '\uFFFD');
}
