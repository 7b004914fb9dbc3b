import { Avatar } from "../primitives/Avatar";
import { FACES_SHOWN, faceColour, faceOf, type OnlinePeople } from "./serverStatus";

/** The faces of the members online: the first six, then "+" and the number of the others. */
export function OnlineFaces({ people }: { people: OnlinePeople }) {
  const { members, avatarGuildId } = people;
  if (members.length === 0) return null;
  const shown = members.slice(0, FACES_SHOWN);
  return (
    <div className="lcr-stage-faces">
      <span className="lcr-stage-faces-label">접속 중</span>
      <div className="lcr-stage-faces-row">
        {shown.map((m, i) => {
          const { name, source } = faceOf(m, avatarGuildId);
          return (
            <Avatar
              key={`${m.uuid}:${i}`}
              source={source}
              name={name}
              size={60}
              title={name}
              className={`lcr-stage-face lcr-stage-face--${faceColour(m.uuid)}`}
            />
          );
        })}
        {members.length > FACES_SHOWN && <span className="lcr-stage-face-more">+{members.length - FACES_SHOWN}</span>}
      </div>
    </div>
  );
}
