// A project's picture from its config's icon, else its status hexagon (also when the picture
// cannot be read).

import { useEffect, useState } from "react";
import { ProjectStatusIcon } from "../components/StatusIcon";
import { files } from "../core";
import type { ProjectRecord } from "../stores/projectStore";

/** An icon path as the icon picker stores it: absolute as is, else inside the project folder. */
export function iconPath(folder: string, icon: string): string {
  const absolute = icon.startsWith("/") || icon.startsWith("\\") || /^[A-Za-z]:/.test(icon);
  return absolute ? icon : `${folder}/${icon}`;
}

export function ProjectIcon({ project, runningCount }: { project: ProjectRecord; runningCount: number }) {
  const icon = project.config.icon;
  const [image, setImage] = useState<string | null>(null);

  useEffect(() => {
    setImage(null);
    if (!icon) return;
    let current = true;
    files.readImage(iconPath(project.path, icon)).then(
      (url) => current && setImage(typeof url === "string" && url !== "" ? url : null),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [icon, project.path]);

  if (icon && image) {
    return <img className="quab-project-icon" src={image} alt="" width={16} height={16} draggable={false} />;
  }
  return <ProjectStatusIcon status={runningCount > 0 ? "running" : "stopped"} />;
}
