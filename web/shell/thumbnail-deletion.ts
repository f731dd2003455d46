// The settings page's "Delete thumbnails" runs the action that the workspace
// provides (the thumbnail cache and the open clips belong to it).

type DeleteThumbnails = () => Promise<void>;

let provided: DeleteThumbnails | null = null;

/** Makes `action` the one "Delete thumbnails" runs; answers the function that withdraws it. */
export function provideThumbnailDeletion(action: DeleteThumbnails): () => void {
  provided = action;
  return () => {
    if (provided === action) provided = null;
  };
}

export function deleteThumbnails(): Promise<void> {
  return provided ? provided() : Promise.reject(new Error('no folder workspace is open'));
}
