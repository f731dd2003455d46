// Which of the overview's collapsible sections are open; kept by the sidebar
// for as long as the folder view lives.
export interface OverviewSections {
  folderInfo: boolean;
  indexData: boolean;
  activityLog: boolean;
  /** The index data's list of destination keys. */
  destinationKeys: boolean;
}

export const initialSections = (): OverviewSections => ({
  folderInfo: true,
  indexData: false,
  activityLog: false,
  destinationKeys: false,
});
